#pragma once
// WriteValueText: the JSON of a value as JsonCodec<T>::Write gives it, written straight into a
// JsonTextWriter. The values a scene file holds in bulk (numbers, vectors, matrices, curve keys,
// vertex, weight and primitive lists, images) have writers of their own; any other type is built as
// a QJsonValue first (they are small). Floats are written in float precision.
#include "scenegraph/json/JsonCodec.h"
#include "scenegraph/json/JsonTextWriter.h"

#include <type_traits>

namespace TAVO::SG {

void WriteValueText(JsonTextWriter& out, const double& value);
void WriteValueText(JsonTextWriter& out, const float& value);
void WriteValueText(JsonTextWriter& out, const bool& value);
void WriteValueText(JsonTextWriter& out, const std::string& value);
void WriteValueText(JsonTextWriter& out, const Math::Vec3& value);
void WriteValueText(JsonTextWriter& out, const Math::Quaternion& value);
void WriteValueText(JsonTextWriter& out, const Math::Mat3x3& value);
void WriteValueText(JsonTextWriter& out, const Math::Mat4x4& value);
void WriteValueText(JsonTextWriter& out, const Math::CPs<double>& value);
void WriteValueText(JsonTextWriter& out, const Math::CPs<Math::Vec3>& value);
void WriteValueText(JsonTextWriter& out, const Math::CPs<Math::Quaternion>& value);
void WriteValueText(JsonTextWriter& out, const SceneObj::QPixmapByteArray& value);
void WriteValueText(JsonTextWriter& out, const SceneObj::PrimitiveInfo& value);
void WriteValueText(JsonTextWriter& out, const SceneObj::VertexInfo& value);
void WriteValueText(JsonTextWriter& out, const SceneObj::WeightInfo& value);

template <class T>
void WriteValueText(JsonTextWriter& out, const T& value)
{
    if constexpr (std::is_base_of_v<Int32Codec<T>, JsonCodec<T>>)
        out.Int(std::bit_cast<std::int32_t>(value));
    else
        out.Value(JsonCodec<T>::Write(value));
}

} // namespace TAVO::SG
