#pragma once

#include <QStringView>

#include <span>
#include <string_view>

namespace zuno::link_grammar {

// The top-level domains a bare domain name may end in, in their published order.
std::span<const std::string_view> listedTopLevelDomains();

// Whether `label` is one of them, ignoring ASCII case.
bool isListedTopLevelDomain(QStringView label);

} // namespace zuno::link_grammar
