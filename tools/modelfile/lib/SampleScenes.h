// Sample scenes for the instancing road, shared by the tests, the fuzz seeds and the tool: node
// trees with camera and light instances, materials of written effects.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

// A room: "root" with "table" (scale 2, user property "wood") and "lamp" (a point light
// instance "bulb"); "eye" holds a perspective camera "cam" (90 degrees, aspect 1) aimed at
// "#table", "side" an orthographic camera "ortho" (magnification 10, aspect 2) without target;
// a directional light "sun" and an ambient light "sky"; the effect "fxTwo" (techniques "solid"
// and "second") and the materials "matSecond" (a technique setting choosing "second") and
// "matPlain".
SModelDesc RoomScene();

// Billboards and coronas: "signs" holds a free billboard "sign" (front +z, up +y) with a child
// "plate", and an axial one "tree" (turning about +y, against the view direction); the
// coronas records "glow" (2 x 3, spin 1, base angle 0.5) and "flare".
SModelDesc BillboardScene();

// Light parameters named by URL: the light "sun" instanced by node "lamp"; the effect "fxLit"
// with the light parameter "key" (two elements, defaults "#street" and "#sun"; its one pass
// binds it to the shader's light uniform "key"); the materials
// "matOwn" ("#sun", "#street"), "matWhole" ("street", "#sun"), "matMissing" ("#watch",
// "#nowhere") and "matCased" ("#SUN", "lamp#street"), each on a quad node of its own.
SModelDesc LitScene();
// The other side of LitScene's URLs: the light "street" and the camera "watch" under node "post".
SModelDesc StreetScene();

} // namespace modelfile
} // namespace ov
