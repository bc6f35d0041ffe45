/*
 * Checks a glTF or GLB against its own declared sizes and gathers a few facts about it, without
 * decoding any geometry. Both entry points wrap their source in a ReadAt callback and pass it to
 * ContainerFault, which locates the JSON with LayoutFault, parses it, fills the facts with
 * ReadFacts and then runs CheckDocument. Throughout the chain an empty string means no fault, and
 * the first fault found ends the check. The facts are filled before the sizes are judged, so a
 * file refused by CheckDocument still reports its counts and joints.
 */
#include "importexport/assimp/GltfPrecheck.h"

#include "core/text/Utf8Text.h"

#include <simdjson.h>

#include <QByteArray>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace TAVO::ImportExport {

namespace {

constexpr std::uint32_t GlbMagic = 0x46546C67; // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A;
constexpr std::uint32_t BinChunk = 0x004E4942;

// Bytes assimp holds per decoded component and per element (face, key or vertex records), generously:
// the estimate must not be lower than what the reader allocates.
constexpr std::int64_t BytesPerComponent = 8;
constexpr std::int64_t BytesPerElement = 32;

// The caller has to make sure that offset + 4 lies inside bytes, as nothing is checked here. The
// copy through memcpy allows offsets that are not aligned for a 32-bit read.
std::uint32_t Word(std::string_view bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value; // little-endian, as glTF and this machine are
}

// Rounds up, so 1 byte shows as 1 MB and 1048577 bytes as 2 MB.
std::string Mb(std::int64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// The fallback stands for a missing key, a value that is no integer (3.0 included) and a parent
// that is no object. The default of -1 lets callers catch a missing required member with their
// test for negative values; optional members pass 0 instead.
std::int64_t Member(simdjson::dom::element object, const char* key, std::int64_t fallback = -1)
{
    std::int64_t value = 0;
    if (object[key].get_int64().get(value) != simdjson::SUCCESS)
        return fallback;
    return value;
}

// Gives 0 for an unknown code, also for the -1 that Member returns when the code is missing, and
// callers treat 0 as damage.
int ComponentBytes(std::int64_t type)
{
    switch (type) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5125: case 5126: return 4;
    default: return 0;
    }
}

int ComponentCount(std::string_view type)
{
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

// Bytes a buffer's data really holds: the BIN chunk, a data URI's payload, or an external file.
std::int64_t AvailableBytes(simdjson::dom::element buffer, std::size_t index, std::int64_t binLength,
                            const std::string& folder)
{
    std::string_view uri;
    // A buffer without a URI can only be the binary chunk, and only the first buffer may claim it.
    // In a plain glTF binLength is 0, so such a buffer passes only when it declares no bytes.
    if (buffer["uri"].get_string().get(uri) != simdjson::SUCCESS)
        return index == 0 ? binLength : 0;
    if (uri.substr(0, 5) == "data:") {
        const std::size_t comma = uri.find(',');
        // Base64 turns 4 characters into 3 bytes, and the extra 3 cover an incomplete last group.
        // Ten characters give 10 / 4 * 3 + 3 = 9, while they decode to 7 bytes, so for base64 this
        // is an upper limit and not the exact size.
        return comma == std::string_view::npos ? 0 : static_cast<std::int64_t>((uri.size() - comma - 1) / 4 * 3 + 3);
    }
    // URIs are percent-encoded: "my%20mesh.bin" is the file "my mesh.bin" on disk.
    const QString name = QUrl::fromPercentEncoding(QByteArray(uri.data(), static_cast<qsizetype>(uri.size())));
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(folder + "/" + name.toStdString()), error);
    // A file that is missing or cannot be measured counts as holding nothing, so a buffer that
    // declares any bytes is then refused.
    return error ? 0 : static_cast<std::int64_t>(size);
}

// One entry per buffer view in document order, so an accessor's "bufferView" number is the index
// here. The view's offset is not kept, because accessor offsets count from the start of the view.
struct View {
    std::int64_t length = 0;
    std::int64_t stride = 0; // 0: elements are packed
};

// Works from the outside in: buffers against the bytes present, views against buffers, accessors
// against views. Each stage relies on the lengths the one before it has proved. A missing array
// counts as empty, so a reference into it is then out of range.
std::string CheckDocument(simdjson::dom::element document, std::int64_t binLength, const std::string& folder,
                          std::int64_t bound)
{
    std::vector<std::int64_t> bufferLengths;
    simdjson::dom::array list;
    if (document["buffers"].get_array().get(list) == simdjson::SUCCESS) {
        for (simdjson::dom::element buffer : list) {
            const std::size_t i = bufferLengths.size();
            const std::int64_t declared = Member(buffer, "byteLength", 0);
            const std::int64_t present = AvailableBytes(buffer, i, binLength, folder);
            if (declared < 0 || declared > present)
                return "buffer " + std::to_string(i) + " announces " + std::to_string(declared) + " bytes but holds "
                    + std::to_string(present);
            // The declared length is kept and not the larger one that may be present, so views
            // have to stay within what the buffer declares.
            bufferLengths.push_back(declared);
        }
    }
    std::vector<View> views;
    if (document["bufferViews"].get_array().get(list) == simdjson::SUCCESS) {
        for (simdjson::dom::element view : list) {
            const std::size_t i = views.size();
            const std::int64_t buffer = Member(view, "buffer");
            const std::int64_t offset = Member(view, "byteOffset", 0);
            const std::int64_t length = Member(view, "byteLength");
            // Subtracting the length instead of adding it to the offset avoids overflow with huge
            // values. In a buffer of 100 bytes a view of 40 may start at 60 but not at 61.
            if (buffer < 0 || static_cast<std::size_t>(buffer) >= bufferLengths.size() || offset < 0 || length < 0
                || offset > bufferLengths[static_cast<std::size_t>(buffer)] - length)
                return "buffer view " + std::to_string(i) + " reaches past the end of its buffer";
            views.push_back({length, Member(view, "byteStride", 0)});
        }
    }
    // Tells whether count elements, stride bytes apart from offset on, lie inside the view. An
    // unknown view or a negative offset does not fit, even when count is 0.
    const auto fitsView = [&](std::int64_t view, std::int64_t offset, std::int64_t count, std::int64_t elementBytes,
                              std::int64_t stride) {
        if (view < 0 || static_cast<std::size_t>(view) >= views.size() || offset < 0)
            return false;
        // Has to come before the division below, which works with count - 1.
        if (count == 0)
            return true;
        const std::int64_t length = views[static_cast<std::size_t>(view)].length;
        // offset + stride * (count - 1) + elementBytes <= length, without overflow
        if (offset > length || elementBytes > length - offset)
            return false;
        // The last element needs only its own bytes, not a whole stride. With a view of 100 bytes,
        // offset 4, elements of 12 and stride 16, (100 - 4 - 12) / 16 = 5, so six elements fit:
        // the sixth ends at byte 96.
        return count - 1 <= (length - offset - elementBytes) / std::max<std::int64_t>(stride, 1);
    };

    std::int64_t decoded = 0;
    if (document["accessors"].get_array().get(list) == simdjson::SUCCESS) {
        std::size_t i = 0;
        for (simdjson::dom::element accessor : list) {
            const std::string which = "accessor " + std::to_string(i++);
            const std::int64_t count = Member(accessor, "count");
            std::string_view type;
            const int components = accessor["type"].get_string().get(type) == simdjson::SUCCESS ? ComponentCount(type) : 0;
            const int size = ComponentBytes(Member(accessor, "componentType"));
            if (count < 0 || components == 0 || size == 0)
                return which + " is damaged (count, type or component type)";
            // Every element costs more than one byte, so such a count could never pass. Refusing
            // it here also keeps the multiplication for decoded small: an element costs at most 16
            // * 8 + 32 = 160 bytes.
            if (count > bound)
                return which + " announces " + std::to_string(count) + " elements";
            const std::int64_t elementBytes = std::int64_t{components} * size;
            const std::int64_t view = Member(accessor, "bufferView");
            // An accessor without a buffer view has no bytes to check, but its elements still
            // count towards decoded.
            if (view >= 0) {
                // An index past the last view yields stride 0 here and is refused by fitsView. A
                // stride of 0 or less means packed elements, so their own size is used.
                const std::int64_t stride =
                    static_cast<std::size_t>(view) < views.size() ? views[static_cast<std::size_t>(view)].stride : 0;
                if (!fitsView(view, Member(accessor, "byteOffset", 0), count, elementBytes,
                              stride > 0 ? stride : elementBytes))
                    return which + " needs more bytes than its buffer view holds";
            }
            simdjson::dom::element sparse;
            if (accessor["sparse"].get(sparse) == simdjson::SUCCESS) {
                const std::int64_t sparseCount = Member(sparse, "count");
                // There cannot be more replaced elements than elements. A missing count arrives as
                // -1 and is refused too.
                if (sparseCount < 0 || sparseCount > count)
                    return which + " has a damaged sparse part";
                simdjson::dom::element indices, values;
                if (sparse["indices"].get(indices) != simdjson::SUCCESS || sparse["values"].get(values) != simdjson::SUCCESS)
                    return which + " has a damaged sparse part";
                const int indexSize = ComponentBytes(Member(indices, "componentType"));
                // Indices and values are measured as packed, each with its own element size as the
                // stride; the stride of their views plays no part.
                if (indexSize == 0
                    || !fitsView(Member(indices, "bufferView"), Member(indices, "byteOffset", 0), sparseCount, indexSize, indexSize)
                    || !fitsView(Member(values, "bufferView"), Member(values, "byteOffset", 0), sparseCount, elementBytes, elementBytes))
                    return which + " has a sparse part larger than its buffer views";
            }
            // A VEC3 costs 3 * 8 + 32 = 56 bytes per element, so 100000 of them add 5600000. The
            // sum is compared with the bound after each accessor, which stops it from growing far
            // beyond it.
            decoded += count * (components * BytesPerComponent + BytesPerElement);
            if (decoded > bound)
                return "its accessors would take more than " + Mb(bound) + " to decode, the memory allowed for a file of its size";
        }
    }
    return {};
}

// Skin joints by node name, and how many meshes, animations and skins the document declares.
void ReadFacts(simdjson::dom::element document, GltfFacts& facts)
{
    simdjson::dom::array list;
    // Every node adds exactly one entry, named or not, because the joint numbers below are indices
    // into this list.
    std::vector<std::string> nodeNames;
    if (document["nodes"].get_array().get(list) == simdjson::SUCCESS) {
        for (simdjson::dom::element node : list) {
            std::string_view name;
            // assimp names a node without a name after its index.
            nodeNames.push_back(node["name"].get_string().get(name) == simdjson::SUCCESS
                                    ? Text::RepairUtf8(name)
                                    : "nodes[" + std::to_string(nodeNames.size()) + "]");
        }
    }
    const auto count = [&](const char* key) {
        simdjson::dom::array entries;
        return document[key].get_array().get(entries) == simdjson::SUCCESS ? entries.size() : 0;
    };
    facts.meshes = count("meshes");
    facts.animations = count("animations");
    facts.skins = count("skins");
    if (document["skins"].get_array().get(list) != simdjson::SUCCESS)
        return;
    for (simdjson::dom::element skin : list) {
        simdjson::dom::array joints;
        if (skin["joints"].get_array().get(joints) != simdjson::SUCCESS)
            continue;
        // Indices that are no integer or point outside the node list are skipped. A joint listed
        // by two skins appears twice in skinJoints.
        for (simdjson::dom::element joint : joints) {
            std::int64_t index = -1;
            if (joint.get_int64().get(index) == simdjson::SUCCESS && index >= 0
                && static_cast<std::size_t>(index) < nodeNames.size())
                facts.skinJoints.push_back(nodeNames[static_cast<std::size_t>(index)]);
        }
    }
}

// Reads length bytes at offset of the file into out; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, char* out)>;

// Where a file of size bytes keeps its JSON: a GLB's first chunk (the other chunks are only
// measured), or the whole file. binLength is the first binary chunk's length.
struct JsonPlace {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::int64_t binLength = 0;
};

// Returns an empty string for a file that is not a GLB as well, with place covering the whole
// file, and leaves the verdict on its content to the JSON parser.
std::string LayoutFault(std::uint64_t size, const ReadAt& read, JsonPlace& place)
{
    // Set before any return, so a file without the GLB magic is read as JSON from its first byte
    // to its last.
    place = {0, size, 0};
    char head[12];
    if (size < 4 || !read(0, 4, head) || Word({head, 4}, 0) != GlbMagic)
        return {};
    // The smallest GLB has a 12-byte header and one 8-byte chunk header.
    if (size < 20 || !read(0, 12, head))
        return "it is cut short inside its header";
    const std::uint32_t declared = Word({head, 12}, 8);
    // Only a length beyond the file is a fault. Bytes after the declared end are ignored, as the
    // loop stops at declared.
    if (declared > size)
        return "its header announces " + std::to_string(declared) + " bytes but the file has " + std::to_string(size);
    std::uint64_t offset = 12;
    bool first = true;
    // Fewer than 8 bytes left cannot hold a chunk header and end the loop. A declared length under
    // 20 never enters it and is reported as having no JSON chunk.
    while (offset + 8 <= declared) {
        char chunk[8];
        if (!read(offset, 8, chunk))
            return "it cannot be opened or read";
        const std::uint32_t length = Word({chunk, 8}, 0);
        const std::uint32_t type = Word({chunk, 8}, 4);
        // The loop condition guarantees at least 8 bytes after offset, so the subtraction cannot
        // wrap.
        if (length > declared - offset - 8)
            return "a chunk announces " + std::to_string(length) + " bytes but only "
                + std::to_string(declared - offset - 8) + " follow";
        if (first && type != JsonChunk)
            return "its first chunk is not its JSON";
        // A JSON chunk of 100 bytes whose header is at 12 gives offset 20 and length 100, and the
        // next header is looked for at 120.
        if (first)
            place.offset = offset + 8, place.length = length;
        else if (type == BinChunk && place.binLength == 0)
            place.binLength = length;
        first = false;
        // The sum cannot wrap in 32 bits, because length was just limited to what follows within
        // declared.
        offset += 8 + length;
    }
    if (first)
        return "it holds no JSON chunk";
    return {};
}

std::string ContainerFault(std::uint64_t size, const ReadAt& read, const std::string& folder, std::int64_t bound,
                           GltfFacts& facts)
{
    JsonPlace place;
    if (std::string fault = LayoutFault(size, read, place); !fault.empty())
        return fault;
    // simdjson reads a little past the end of its input, which padded_string allows for. The
    // length has been held to the size of the source, so a false chunk length cannot cause a huge
    // allocation.
    simdjson::padded_string text(static_cast<std::size_t>(place.length));
    if (!read(place.offset, text.size(), text.data()))
        return "it cannot be opened or read";

    // The document points into the parser's memory, so the parser has to live as long as the
    // document is used, and parsing again replaces the earlier result.
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    simdjson::error_code error = parser.parse(text).get(document);
    if (error == simdjson::UTF8_ERROR) {
        // Names that are not UTF-8 are mended on import; the sizes are what is checked here.
        const std::string repaired = Text::RepairUtf8(std::string_view(text.data(), text.size()));
        text = simdjson::padded_string(repaired);
        error = parser.parse(text).get(document);
    }
    if (error != simdjson::SUCCESS)
        return std::string("its JSON is damaged (") + simdjson::error_message(error) + ")";
    ReadFacts(document, facts);
    return CheckDocument(document, place.binLength, folder, bound);
}

} // namespace

// The bytes are viewed, not copied, and must stay valid during the call. Empty input reaches the
// parser and is refused with its reason, not with CannotBeRead.
GltfFacts InspectGltf(std::string_view bytes, const std::string& folder, std::int64_t bound)
{
    GltfFacts facts;
    const ReadAt read = [bytes](std::uint64_t offset, std::size_t length, char* out) {
        // Comparing with the remainder avoids the overflow that offset + length could have.
        if (offset > bytes.size() || length > bytes.size() - offset)
            return false;
        std::memcpy(out, bytes.data() + offset, length);
        return true;
    };
    facts.fault = ContainerFault(bytes.size(), read, folder, bound, facts);
    return facts;
}

GltfFacts InspectGltfFile(const std::string& fileName, const std::string& folder, std::int64_t bound)
{
    GltfFacts facts;
    // The name is UTF-8, and u8path keeps it so whatever code page the system uses.
    const std::filesystem::path path = std::filesystem::u8path(fileName);
    std::error_code error;
    // The overloads with an error code do not throw; a missing file simply gives false.
    const bool regular = std::filesystem::is_regular_file(path, error);
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, error) : 0;
    std::ifstream file(path, std::ios::binary);
    if (!regular || error || size == 0 || !file) {
        facts.fault = CannotBeRead;
        return facts;
    }
    const ReadAt read = [&file, size](std::uint64_t offset, std::size_t length, char* out) {
        if (offset > size || length > size - offset)
            return false;
        // An earlier failed read leaves the stream's error bits set, and seekg would then fail as
        // well.
        file.clear();
        return static_cast<bool>(file.seekg(static_cast<std::streamoff>(offset))
                                 && file.read(out, static_cast<std::streamsize>(length)));
    };
    facts.fault = ContainerFault(size, read, folder, bound, facts);
    return facts;
}

} // namespace TAVO::ImportExport
