/*
 * Builds small scenes for cameras, lights, effects, billboards and light parameters. Nodes are
 * filled first and then copied into their parent or the model, and they point at cameras, lights
 * and geometries by "#id" strings, which are plain text here and may be written before their
 * target exists. LitScene and StreetScene belong together: materials in the first name a light and
 * a camera that the second defines, so their ids must change in step.
 */
#include "tools/modelfile/lib/SampleScenes.h"

#include "tools/modelfile/lib/SampleMeshes.h"

namespace ov {
namespace modelfile {

SModelDesc RoomScene()
{
    SModelDesc d;
    d.upAxis = 1;
    SNodeDesc table;
    table.id = "table";
    table.name = "Table";
    table.scale[0] = table.scale[1] = table.scale[2] = 2;
    table.userProperty = "wood";
    SNodeDesc lamp;
    lamp.id = "lamp";
    lamp.position[1] = 3;
    // In this file an instance with number 4 names a light and one with number 1 names a camera.
    lamp.instances.push_back({4, "#bulb"});
    SNodeDesc eye;
    eye.id = "eye";
    eye.position[2] = 10;
    eye.instances.push_back({1, "#cam"});
    SNodeDesc side;
    side.id = "side";
    side.instances.push_back({1, "#ortho"});
    side.instances.push_back({4, "#sun"});
    side.instances.push_back({4, "#sky"});
    SNodeDesc root;
    root.id = "root";
    root.name = "Root";
    root.scopeId = "Scope";
    // Copies the four nodes, so anything set on them after this line would not reach the scene.
    root.children = {table, lamp, eye, side};
    d.nodes.push_back(root);
    // These braces fill the fields in the order they are declared, so a reordered struct could
    // still compile and give the values other meanings. This camera also names the node "table".
    d.cameras.push_back({"cam", 0, 90, 1, 0.5f, 500, "#table"});
    d.cameras.push_back({"ortho", 1, 10, 2, 1, 100, ""});
    d.lights.push_back({"bulb", 1, {255, 128, 0, 255}, 1.f});
    d.lights.push_back({"sun", 3, {255, 255, 255, 255}, 255.f});
    d.lights.push_back({"sky", 0, {10, 20, 30, 40}, 1.f});

    SEffectDesc e;
    e.id = "fxTwo";
    SPassDesc pass;
    e.profiles[0].techniques.push_back({"solid", {pass}});
    e.profiles[0].techniques.push_back({"second", {pass}});
    // Taken after both techniques are added, so the two profiles hold the same list.
    e.profiles[1] = e.profiles[0];
    d.effectBodies.push_back(e);
    SMaterialDesc second;
    second.id = "matSecond";
    second.effectReference = "#fxTwo";
    second.effect = 0;
    d.materials.push_back(second);
    SParamDesc technique;
    technique.name = "pick";
    technique.type = 20;
    technique.technique = "second";
    // Settings pair with materials by position: this entry belongs to material 0, "matSecond", and
    // picks the technique "second". "matPlain" uses the same effect but gets no entry, so the two
    // differ in the choice of technique.
    d.materialSettings.push_back({technique});
    SMaterialDesc plain = second;
    plain.id = "matPlain";
    d.materials.push_back(plain);
    return d;
}

SModelDesc BillboardScene()
{
    SModelDesc d;
    SNodeDesc sign;
    sign.id = sign.name = "sign";
    sign.billboard = {0, 0, 0, 0, 1, 0, 1, 0};
    SNodeDesc plate;
    plate.id = "plate";
    plate.position[1] = 1;
    // The plate must be attached before `sign` is copied into `signs` below. It gives one
    // billboard a child, while the tree is a billboard without one.
    sign.children.push_back(plate);
    SNodeDesc tree;
    tree.id = tree.name = "tree";
    tree.position[0] = 4;
    tree.billboard = {2, 2, 0, 0, 1, 0, 1, 0};
    SNodeDesc signs;
    signs.id = "signs";
    signs.children = {sign, tree};
    d.nodes.push_back(signs);
    d.coronas.push_back({"glow", "Glow", 2.f, 3.f, 1.f, 0.5f});
    d.coronas.push_back({"flare", "Flare", 1.f, 1.f, 0.f, 0.f});
    return d;
}

namespace {

// `count` is stored as given and not compared with the number of URLs, so callers must keep them
// equal; here both are 2 each time.
SParamDesc LightParam(const std::string& name, const std::vector<std::string>& urls, uint32_t count)
{
    SParamDesc p;
    p.name = name;
    p.type = 17;     // a light
    p.semantic = 17; // the renderer's light semantic
    p.count = count;
    p.urls = urls;
    return p;
}

} // namespace

// Makes one material, one quad instance and one node for each row of the table, all sharing one
// effect. A new case needs just a new row, with two URLs. The nodes set no position, so the quads
// coincide.
SModelDesc LitScene()
{
    // Each material sets both elements of "key"; the comments say what the URLs name.
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"matOwn", {"#sun", "#street"}},        // own light, then a light of the device's scene
        {"matWhole", {"street", "#sun"}},       // no '#': the URL is the name
        {"matMissing", {"#watch", "#nowhere"}}, // a camera node of the scene; no such node
        {"matCased", {"#SUN", "lamp#street"}},  // own lights match case-sensitively; first '#'
    };
    SModelDesc d;
    d.lights.push_back({"sun", 1, {255, 0, 0, 255}, 1.f});
    SNodeDesc lamp;
    lamp.id = "lamp";
    lamp.instances.push_back({4, "#sun"});
    d.nodes.push_back(lamp);
    SEffectDesc e;
    e.id = "fxLit";
    SPassDesc pass;
    SBindingDesc binding;
    binding.semantic = 17;
    // The name ties three places together: this binding, the effect's parameter and the setting of
    // each material. The semantic matches the one LightParam writes.
    binding.uniform = "key";
    binding.index = 0;
    pass.bindings.push_back(binding);
    e.profiles[0].techniques.push_back({"solid", {pass}});
    // The effect's own values are those of "matOwn" in reverse order, so a setting that failed to
    // replace them would show up as swapped lights.
    e.profiles[0].parameters = {LightParam("key", {"#street", "#sun"}, 2)};
    e.profiles[1] = e.profiles[0];
    d.effectBodies.push_back(e);
    d.geometries.push_back(QuadGeometry("quad", -1, -1, 1, 1, false));
    for (const auto& row : rows) {
        SMaterialDesc m;
        m.id = row.first;
        m.effectReference = "#fxLit";
        m.effect = 0;
        // Read before the push, so it is the position this material is about to take: 0 for
        // "matOwn", 3 for "matCased".
        const uint32_t index = uint32_t(d.materials.size());
        d.materials.push_back(m);
        // One entry for each material, pushed in the same round, keeps the two lists aligned.
        d.materialSettings.push_back({LightParam("key", row.second, 2)});
        SMeshInstanceDesc instance;
        instance.reference = "#quad";
        SInstanceMaterialDesc im;
        im.reference = std::string("#") + row.first;
        im.materialIndex = index;
        instance.materials.push_back(im);
        SNodeDesc node;
        node.id = std::string("node_") + row.first;
        node.meshInstances.push_back(instance);
        d.nodes.push_back(node);
    }
    return d;
}

// The other half of LitScene: "street" is the light its materials look for outside their own
// model, and "watch" is a camera they name where a light is expected. Give nothing here the id
// "nowhere", which stands for a name that is not found.
SModelDesc StreetScene()
{
    SModelDesc d;
    d.lights.push_back({"street", 1, {0, 255, 0, 255}, 1.f});
    SCameraDesc cam;
    cam.id = "watch";
    d.cameras.push_back(cam);
    SNodeDesc post;
    post.id = "post";
    // Both objects hang on one node, whose id "post" differs from theirs, so the names in LitScene
    // match the light and the camera and not the node.
    post.instances = {{4, "#street"}, {1, "#watch"}};
    d.nodes.push_back(post);
    return d;
}

} // namespace modelfile
} // namespace ov
