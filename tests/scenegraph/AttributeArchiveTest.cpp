// Attributes as archive bytes: SerializeToString / DeserializeFromString over every value type,
// the byte layout of the info block, and attributes archived through SGBaseAttribute pointers.
#include "scenegraph/attributes/AttributeArchive.h"

#include "SceneGraphFixture.h"
#include "ValueSamples.h"
#include "tests/support/ArchiveBytes.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

using TAVO::Testing::FromArchiveBytes;
using TAVO::Testing::NumberAt;
using TAVO::Testing::ToArchiveBytes;

// Exposes the blocks that no public setter reaches (AuxTexts) to the tests.
template <class T>
struct ProbeAttribute : SGAttribute<T> {
    using SGAttribute<T>::SGAttribute;
    // this-> is required because the base class depends on T; the compiler would not search it for
    // a bare Info.
    AttributeInfo& MutableInfo() { return this->Info; }
};

// The general template has no definition, so anything other than a TypeList fails to compile.
template <class List>
struct ToGTestTypes;
template <class... Ts>
struct ToGTestTypes<TypeList<Ts...>> {
    using type = ::testing::Types<Ts...>;
};

// The suite runs once for each type in AttributeValueTypeList. A type added to that list is tested
// without further work here, but it needs a Samples specialization.
template <class T>
class ArchiveEveryValueType : public ::testing::Test {};
TYPED_TEST_SUITE(ArchiveEveryValueType, ToGTestTypes<AttributeValueTypeList>::type);

TYPED_TEST(ArchiveEveryValueType, BothBlocksAndBothValuesRoundTrip)
{
    using T = TypeParam;
    ProbeAttribute<T> source("v", Output, AlwaysDirty, nullptr, true, Samples<T>::A());
    source.SetValue(Samples<T>::B()); // current B, committed A
    source.MutableInfo().SourceUUID = "SRC";
    source.MutableInfo().DestinationUUIDs = {"D1", "D2"};
    const std::string bytes = source.SerializeToString();
    EXPECT_EQ(bytes, source.SerializeToString()); // the same attribute gives the same bytes

    // Built empty, so whatever matches the source afterwards must have come from the bytes.
    ProbeAttribute<T> target;
    target.MutableInfo().AuxTexts = {"kept"};
    target.DeserializeFromString(bytes);
    // AuxTexts is not part of the archive: the target must keep its own text while the rest of the
    // info block comes from the source.
    AttributeInfo expected = source.GetInfo();
    expected.AuxTexts = {"kept"};
    EXPECT_EQ(target.GetInfo(), expected);
    EXPECT_EQ(target.GetCommittedInfo(), source.GetCommittedInfo());
    EXPECT_TRUE(ValueTraits<T>::Equal(target.GetValueNoUpdate(), Samples<T>::B()));
    EXPECT_TRUE(ValueTraits<T>::Equal(target.GetCommittedValue(), Samples<T>::A()));
    EXPECT_FALSE(target.IsChanged()); // not carried
    // The bytes carry UUIDs and no pointers, so the connections have to be looked up again after
    // loading.
    EXPECT_TRUE(target.NeedsSourceLookup());
    EXPECT_TRUE(target.NeedsDestinationLookup());
    // Reverting brings back the committed value, which shows that both values were restored into
    // their proper places and not just the current one.
    target.Revert();
    EXPECT_TRUE(ValueTraits<T>::Equal(target.GetValueNoUpdate(), Samples<T>::A()));

    // Any cut leaves the attribute as it was, AuxTexts and Changed included.
    ProbeAttribute<T> unchanged("keep", Output, NeverDirty, nullptr, false, Samples<T>::A());
    unchanged.SetValue(Samples<T>::B());
    unchanged.MutableInfo().AuxTexts = {"aux"};
    const AttributeInfo before = unchanged.GetInfo();
    // Cuts at nothing, at a third and at one byte short. In the last case nearly everything can be
    // read before the error, so the attribute must not be filled while reading is still under way.
    for (std::size_t cut : {std::size_t{0}, bytes.size() / 3, bytes.size() - 1}) {
        EXPECT_THROW(unchanged.DeserializeFromString(bytes.substr(0, cut)), cereal::Exception) << cut;
        EXPECT_EQ(unchanged.GetInfo(), before);
        EXPECT_TRUE(ValueTraits<T>::Equal(unchanged.GetValueNoUpdate(), Samples<T>::B()));
        EXPECT_TRUE(ValueTraits<T>::Equal(unchanged.GetCommittedValue(), Samples<T>::A()));
        EXPECT_TRUE(unchanged.IsChanged());
    }

    // Through a base-class pointer, as node archives hold attributes.
    std::shared_ptr<SGBaseAttribute> base = std::make_shared<SGAttribute<T>>("p", Output, FromInputs, nullptr, true,
                                                                              Samples<T>::B());
    std::shared_ptr<SGBaseAttribute> loaded;
    // The loader knows only the base class and has to find the value type in the archive itself.
    // If it made another type, the cast below would give null.
    FromArchiveBytes(ToArchiveBytes(base), loaded);
    auto typed = std::dynamic_pointer_cast<SGAttribute<T>>(loaded);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetInfo(), base->GetInfo());
    EXPECT_TRUE(ValueTraits<T>::Equal(typed->GetValueNoUpdate(), Samples<T>::B()));
}

TEST(AttributeArchive, InfoBlockLayoutOfANewUnconnectedAttribute)
{
    SGAttribute<bool> attribute("b", Input, FromInputs, nullptr, false, true);
    const std::string bytes = attribute.SerializeToString();
    // name 9, direction 4, policy 4, dirty 1, owner 8, UUID 44, source 8, destinations 8,
    // undoable 1, hub-generated 1, hub count 4, hub UUID 44
    constexpr std::size_t infoSize = 136;
    // A text is an 8-byte length plus its characters: the name takes 8 + 1 = 9 and a UUID 8 + 36 =
    // 44. The fields add up to 136. The current and committed blocks come first, then two one-byte
    // values: 2 * 136 + 2 = 274.
    ASSERT_EQ(bytes.size(), 2 * infoSize + 2);
    EXPECT_EQ(NumberAt<uint64_t>(bytes, 0), 1u);
    EXPECT_EQ(bytes[8], 'b');
    // The UUID field starts at 9 + 4 + 4 + 1 + 8 = 26. Its 44 bytes end at 70, where the length of
    // the source begins; the number of destinations follows at 78.
    EXPECT_EQ(NumberAt<uint64_t>(bytes, 26 + 44), 0u); // empty source
    EXPECT_EQ(NumberAt<uint64_t>(bytes, 26 + 44 + 8), 0u); // no destinations
    // The hub UUID closes the block: its length stands at 136 - 44 = 92 and its 36 characters
    // start at 100.
    EXPECT_EQ(NumberAt<uint64_t>(bytes, infoSize - 44), 36u);
    EXPECT_EQ(bytes.substr(infoSize - 36, 36), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(bytes.substr(26 + 8, 36), attribute.GetUUIDString());
    // The first value byte follows both blocks at offset 272 and holds 1 for true.
    EXPECT_EQ(bytes[2 * infoSize], 1);
}

TEST(AttributeArchive, SerializingSetsTheLookUpFlags)
{
    auto source = std::make_shared<SGAttribute<int>>("s", Output, FromInputs, nullptr, false, 1);
    SGAttribute<int> attribute("a", Input, FromInputs, nullptr, false, 0);
    attribute.SetSource(source);
    (void)attribute.GetSource();
    // GetSource has resolved the connection by now. Without this precondition the check after
    // serializing would prove nothing.
    ASSERT_FALSE(attribute.NeedsSourceLookup());
    (void)attribute.SerializeToString();
    // Writing the bytes also changes the attribute itself: the next use has to look up its
    // connections again.
    EXPECT_TRUE(attribute.NeedsSourceLookup());
    EXPECT_TRUE(attribute.NeedsDestinationLookup());
}

TEST(AttributeArchive, RegisteredNamesAreWrittenOncePerArchive)
{
    using PointsAttribute = SGAttribute<std::vector<Math::pts<Math::Vec3>>>;
    // Two attributes share a type and the third has another, so the archive must write one type
    // name once for two objects and still add the second name.
    std::vector<std::shared_ptr<SGBaseAttribute>> attributes = {
        std::make_shared<PointsAttribute>("p1", Output, FromInputs, nullptr, true, std::vector<Math::pts<Math::Vec3>>()),
        std::make_shared<PointsAttribute>("p2", Output, FromInputs, nullptr, true, std::vector<Math::pts<Math::Vec3>>()),
        std::make_shared<SGAttribute<Animation::AnimationLayerType>>("l", Output, FromInputs, nullptr, true,
                                                                     Animation::AnimationLayerType::Replace),
    };
    const std::string bytes = ToArchiveBytes(attributes);
    const std::string points = "TAVO::SG::SGAttribute<std::vector<TAVO::Math::pts<TAVO::Math::Vec3>>>";
    const auto first = bytes.find(points);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.find(points, first + 1), std::string::npos);
    EXPECT_NE(bytes.find("TAVO::SG::SGAttribute<TAVO::Animation::AnimationLayerType>"), std::string::npos);

    std::vector<std::shared_ptr<SGBaseAttribute>> loaded;
    FromArchiveBytes(bytes, loaded);
    ASSERT_EQ(loaded.size(), 3u);
    // The second element has no type name of its own in the bytes, so loading it correctly shows
    // that the short reference to the first was resolved.
    EXPECT_EQ(loaded[1]->GetName(), "p2");
    auto layer = std::dynamic_pointer_cast<SGAttribute<Animation::AnimationLayerType>>(loaded[2]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetValueNoUpdate(), Animation::AnimationLayerType::Replace);
}

TEST(AttributeArchive, UndoRecordsKeepTheirBytes)
{
    LastNodeRedoState state;
    // The data contains zero bytes, so its length of 6 is given explicitly; otherwise it would end
    // at the first byte. The empty array beside it covers a record without data.
    state["node"] = QByteArray("\x00\x01\x00zip", 6);
    state["other"] = QByteArray();
    LastNodeRedoState back;
    FromArchiveBytes(ToArchiveBytes(state), back);
    EXPECT_EQ(back, state);

    // The payload starts with a zero byte and is 8 bytes long, so it survives only if it is stored
    // by length and not as a C string.
    UndoRedoOp op{Delete, "uuid", 3, std::string("\x00payload", 8)};
    const std::string bytes = ToArchiveBytes(op);
    // The kind of operation comes first in the bytes, as a 32-bit number.
    EXPECT_EQ(NumberAt<int32_t>(bytes, 0), Delete);
    UndoRedoOp opBack;
    FromArchiveBytes(bytes, opBack);
    EXPECT_TRUE(UndoRedoOpEqual(op, opBack));
}

} // namespace
} // namespace TAVO::Testing
