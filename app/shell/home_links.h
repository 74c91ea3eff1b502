#pragma once

namespace zuno {

class HomeShell;
class LinkGate;

// Connects a new home shell and its chat list to the background bridge: the
// profile, sign-in, emoji-set, invite and conference links reach them, and
// after the first frame they take what arrived before they were ready, in a
// fixed order, and the one-time background prompt runs. When the shell goes,
// each hook it filled is cleared unless a newer shell filled it since. With a
// gate, what every link opens waits until the gate opens.
void attachHomeLinks(HomeShell* shell, LinkGate* gate = nullptr);

} // namespace zuno
