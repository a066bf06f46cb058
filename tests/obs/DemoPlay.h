#pragma once
#include "engine/api/gvEngineApi.h"

#include <QString>

namespace obstest {

// Puts a new instance of the demo scene Name on air, cut, at the end of its "In" (an animation,
// or the director's block of that name); null when the project has no such scene.
gvPtr<IgvScene> PlayToEndOfIn(const gvPtr<IgvEngine>& Engine, const QString& Name);

} // namespace obstest
