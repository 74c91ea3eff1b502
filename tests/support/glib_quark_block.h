#pragma once

namespace testsupport {

// Under LeakSanitizer: GLib's first quark block, which GLib itself drops when
// its quark table grows, is not reported. Call before anything grows the table
// (first thing in main). Nothing else of GLib's is excused.
void keepGlibsFirstQuarkBlock();

} // namespace testsupport
