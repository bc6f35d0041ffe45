/*
 * Turns OBJ text into vertex and index arrays in a single pass over its lines. Positions and
 * normals are gathered in lists as they come, and a face is resolved at once against what has been
 * read so far, so the lines it refers to must stand before it. Each face then adds its own corners
 * as vertices and a fan of triangles over them. The mesh is built in a local object and moved to
 * the caller at the very end, so a failure halfway leaves no partial result.
 */
#include "renderer/objects/ObjMesh.h"

#include "core/math/Vec3.h"

#include <QFile>

#include <array>
#include <charconv>
#include <sstream>

namespace TAVO::Renderer {

namespace {

using Math::Vec3;

// A 1-based (or negative, from the end) OBJ index into a list of count entries; -1 when outside.
long long Resolve(long long index, std::size_t count)
{
    // The count is made signed first, so that n + index can fall below zero and be rejected. With
    // 8 entries, 1 gives 0 and -1 gives 7, while 0, 9 and -9 give -1.
    const long long n = static_cast<long long>(count);
    const long long at = index > 0 ? index - 1 : n + index;
    return index == 0 || at < 0 || at >= n ? -1 : at;
}

// The whole text has to be one number: "7x", "+7" and an empty text fail. After a failure value
// may still have been written, so callers use it on true alone.
bool ParseIndex(const std::string& text, long long& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

bool ReadObjMesh(const QString& path, ObjMesh& out, std::string& error)
{
    out = {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "the file cannot be opened";
        return false;
    }
    // Checked before readAll, so that an oversized file is not brought into memory.
    if (file.size() > ObjMeshMaxBytes) {
        error = "the file is larger than " + std::to_string(ObjMeshMaxBytes) + " bytes";
        return false;
    }
    std::istringstream text(file.readAll().toStdString());
    std::vector<Vec3> positions, normals;
    ObjMesh mesh;
    std::string line;
    for (int number = 1; std::getline(text, line); ++number) {
        // A carriage return at the end of the line counts as white space here, so both line-ending
        // styles read alike.
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "v" || tag == "vn") {
            double x = 0, y = 0, z = 0;
            if (!(words >> x >> y >> z)) {
                error = "line " + std::to_string(number) + ": three numbers expected";
                return false;
            }
            (tag == "v" ? positions : normals).push_back(Vec3(x, y, z));
            continue;
        }
        if (tag != "f")
            continue;
        struct Corner {
            Vec3 position;
            Vec3 normal;
            bool hasNormal = false;
        };
        std::vector<Corner> corners;
        for (std::string word; words >> word;) {
            const std::size_t slash = word.find('/');
            // For "3//5" the slashes are at 1 and 2, for "3/4/5" at 1 and 3. The middle part is
            // never parsed.
            const std::size_t second = slash == std::string::npos ? std::string::npos : word.find('/', slash + 1);
            long long index = 0;
            const long long p = ParseIndex(word.substr(0, slash), index) ? Resolve(index, positions.size()) : -1;
            if (p < 0) {
                error = "line " + std::to_string(number) + ": no position " + word;
                return false;
            }
            Corner corner{positions[static_cast<std::size_t>(p)], Vec3(0, 0, 0), false};
            // A corner that ends in its second slash, such as "3//", counts as one without a
            // normal.
            if (second != std::string::npos && second + 1 < word.size()) {
                const long long n =
                    ParseIndex(word.substr(second + 1), index) ? Resolve(index, normals.size()) : -1;
                if (n < 0) {
                    error = "line " + std::to_string(number) + ": no normal " + word;
                    return false;
                }
                corner.normal = normals[static_cast<std::size_t>(n)];
                corner.hasNormal = true;
            }
            corners.push_back(corner);
        }
        // Points and edges are dropped without an error, though their indices have been checked by
        // then.
        if (corners.size() < 3)
            continue;
        if (mesh.vertices.size() + corners.size() > ObjMeshMaxVertices) {
            error = "more than " + std::to_string(ObjMeshMaxVertices) + " vertices";
            return false;
        }
        Vec3 plane = corners[1].position.Subtract(corners[0].position).Cross(corners[2].position.Subtract(corners[0].position));
        plane.Normalize();
        const auto first = static_cast<uint32_t>(mesh.vertices.size());
        for (const Corner& c : corners) {
            SceneObj::VertexRecord v;
            // Chosen per corner, so one face may mix given normals with the plane's.
            const Vec3 n = c.hasNormal ? c.normal : plane;
            const std::array<double, 3> p{c.position.x, c.position.y, c.position.z}, q{n.x, n.y, n.z};
            for (int k = 0; k < 3; ++k) {
                v.position[k] = static_cast<float>(p[k]);
                v.normal[k] = static_cast<float>(q[k]);
            }
            for (float& channel : v.color)
                channel = 1.0f;
            mesh.vertices.push_back(v);
        }
        // With first = 10 and four corners this adds 10, 11, 12 and 10, 12, 13.
        for (uint32_t k = 1; k + 1 < corners.size(); ++k)
            mesh.indices.insert(mesh.indices.end(), {first, first + k, first + k + 1});
    }
    if (mesh.indices.empty()) {
        error = "no triangle";
        return false;
    }
    out = std::move(mesh);
    return true;
}

} // namespace TAVO::Renderer
