// Game utilities used all over the game: its pseudo-random generator, the tolerant position
// comparison of path following, the rotation that turns one direction into another, walks over
// model node trees, the fast update of one node's absolute transform and two debug drawing
// functions. Main thread.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

#include <cstdint>
#include <string>

// The generator's state: seed = seed * 1664525 + 1013904223 (mod 2^32), value seed >> 16.
// The shell's start-up sets it to the clock's real time in milliseconds (OVGame::init), so each
// run of the game picks differently. A script's stepped clock starts at 0, and so does the clock
// of the end-to-end runs: the run command's tour and those runs start from seed 0, the picks the
// sample levels' scripted plays were made on, and play the same every time. A multiplayer match
// takes the host's seed from its start message; tests set their own.
extern std::uint32_t g_nRandomSeed;

int getRand();
// low to high inclusive, from the second of two steps; low when high <= low (one step less
// would change nothing the callers rely on; no division by zero).
int getRand(int low, int high);
// low to high inclusive, one step.
float getRand(float low, float high);
// low up to but not including high; 0 without a step when high - low < 1.
int random(int low, int high);
// 0 to n - 1; 0 without a step when n < 1.
int random(int n);
// A count or time drawn from a record's range, low up to but not including high; a range of one
// value (high not above low) gives low itself, without a step. Where random(low, high) gives 0
// for such a range, a record that fixes a burst, a pause or a wait at one value would get none.
int randomFromRange(int low, int high);

// X and Y within 0.1 of each other, Z within the tolerance.
bool EqualsVector3d(const vantry::core::vector3d<float>& a, const vantry::core::vector3d<float>& b,
                    float tolerance);

// The rotation that turns the unit vector `from` into the unit vector `to` (nine rotation
// entries; the others keep their values, except for the identity case, which sets all).
void GetRotationFromVectorToVector(const vantry::core::vector3d<float>& from,
                                   const vantry::core::vector3d<float>& to,
                                   vantry::core::CMatrix4<float>& out);

// --- Walks over model node trees: the node, then its children in list order, depth first. ---
// The walks keep their own stack, so a tree of any depth (model files are outside input) is
// walked without running out of the call stack.

// setRenderingLayer on every mesh, skinned-mesh and modular-skin node of the subtree.
void SetRenderingLayer(vantry::scene::ISceneNode* node, int layer);
// setAutomaticCulling on every node of the subtree; a null node does nothing.
void SetColladaNodeCulling(vantry::scene::E_CULLING_TYPE type, vantry::scene::ISceneNode* node);
// The first node whose name equals `name` exactly, or null. An empty name (a record that names
// no node) finds none, where it would otherwise find the first unnamed node, often the root.
vantry::scene::ISceneNode* GetColladaNodeFromVisualScene(const char* name, const vantry::scene::ISceneNode* root);
// The node of `node`'s subtree that a record names, or null; an empty name (the record names no
// node) finds none, where the scene's own lookup would find the first unnamed node, the root.
vantry::scene::ISceneNode* GetRecordNode(vantry::scene::ISceneNode* node, const std::string& name);
// The first camera node named `name` (any camera node for a null name), or null.
vantry::scene::ISceneNode* GetColladaCameraFromVisualScene(const vantry::scene::ISceneNode* root, const char* name);
// The first mesh node, or null.
vantry::scene::ISceneNode* GetColladaMeshFromVisualScene(const vantry::scene::ISceneNode* root);

// Brings the node's absolute transform up to date by updating its ancestors from the root down
// to it (not the whole scene). Chains of any depth are handled.
void FastNodeUpdate(vantry::scene::ISceneNode* node);

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace vantry

// Debug drawing with the built-in material of type 2 in the given colour: the triangle's
// three edges with depth testing off; the line with depth testing as it is (depthTest) or off.
// The driver's depth test is restored. Through the running level's driver, or the one given
// (null: nothing is drawn).
void DebugRenderTriangle(const vantry::core::triangle3df& triangle, const vantry::video::SColor& color);
void DebugRenderLine(const vantry::core::line3df& line, const vantry::video::SColor& color, bool depthTest);
void DebugRenderLines(vantry::video::IVideoDriver* driver, const vantry::core::vector3df* points, int lineCount,
                      const vantry::video::SColor& color, bool depthTest);
// Filled triangles with the same material in the given colour (depth testing as it is).
void DebugRenderSolidTriangles(vantry::video::IVideoDriver* driver, const vantry::core::triangle3df* triangles,
                               int count, const vantry::video::SColor& color);
