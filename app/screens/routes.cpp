/*
 * Ties a Routes object to widgets through a dynamic property that holds its raw pointer, which
 * of() finds by climbing the parent chain. The destructor clears the property on hosts that still
 * live, so a later lookup does not return a dangling pointer.
 */
#include "screens/routes.h"

#include <QVariant>

namespace zuno {

namespace {

constexpr char kRoutesProperty[] = "zunoRoutes";

Routes* routesOn(const QWidget* w) {
    return static_cast<Routes*>(w->property(kRoutesProperty).value<void*>());
}

} // namespace

Routes::~Routes() {
    // A host that was since given other routes keeps those.
    for (const auto& host : _hosts)
        if (host && routesOn(host) == this)
            host->setProperty(kRoutesProperty, QVariant());
}

Routes* Routes::of(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (Routes* routes = routesOn(w))
            return routes;
    return nullptr;
}

void Routes::attachTo(QWidget* host) {
    if (routesOn(host) == this)
        return;
    host->setProperty(kRoutesProperty, QVariant::fromValue(static_cast<void*>(this)));
    _hosts.emplace_back(host);
}

} // namespace zuno
