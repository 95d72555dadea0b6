#include "tools/modelfile/lib/SampleScenes.h"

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
    root.children = {table, lamp, eye, side};
    d.nodes.push_back(root);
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

} // namespace modelfile
} // namespace ov
