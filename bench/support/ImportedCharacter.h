#pragma once
// A body-like skinned character for the frame benchmarks, written as a GLB with the import tests'
// glTF writer and imported through the program's own asset loader, as a user's character arrives.
// The body stands in a T pose, 1.8 units tall and 1.7 wide: a torso with a neck and a head, two arms
// held out to the sides and two legs, each a closed tube around its own straight chain of joints
// (rings of real, non-degenerate triangles, a pole at each end), with normals, every vertex weighted
// to the two joints of its chain nearest it. The joints carry translations only, so the bind pose is
// where the file puts the vertices.
#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

namespace TAVO::SceneObj {
class Mesh;
}

namespace TAVO::Bench {

// The GLB of a body of about vertexCount vertices (at least a few hundred) and jointCount joints (at
// least 10: two to each of the torso, the arms and the legs).
QByteArray SkinnedBodyGlb(int jointCount, int vertexCount);

// What the import of the body made in the scene graph.
struct ImportedCharacter {
    std::string root;                     // UUID of "Armature", the body's top transform
    std::shared_ptr<SceneObj::Mesh> mesh; // the body's mesh, as imported
    // The mesh's triangles as a frame shows them in the bind pose: three floats a vertex, three
    // vertices a triangle.
    std::vector<float> Triangles() const;
};

// Writes the body's GLB into a temporary folder and imports it with the asset loader (lights,
// meshes, animations and textures on, scale 1) into the current scene. The loader takes the scene
// mutex itself: the caller must not hold it. On failure, returns false with the reason in error.
bool ImportSkinnedBody(int jointCount, int vertexCount, ImportedCharacter& character, std::string& error);

// Aims the default camera at the box of points (three floats each) as a user frames a character:
// from the front, a little above and to the right, near enough that the whole box fills the view's
// height. Takes the scene mutex.
void FrameInDefaultCamera(const std::vector<float>& points);

} // namespace TAVO::Bench
