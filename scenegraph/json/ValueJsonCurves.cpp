// JSON forms of curve keys and sampled points.
#include "scenegraph/json/ValueJsonReaders.h"

#include <QJsonArray>

namespace TAVO::SG {

using JsonDetail::CountedListToJson;
using JsonDetail::JsonToCountedList;

namespace {

// These overloads let the templates below write a key or point of any supported curve type with
// the same code. A further curve type needs an overload here and a matching ReadJson.
QJsonValue CurveValueToJson(double value) { return DoubleToJson(value); }
QJsonValue CurveValueToJson(const Math::Vec3& value) { return Vec3ToJson(value); }
QJsonValue CurveValueToJson(const Math::Quaternion& value) { return QuaternionToJson(value); }

template <class T>
QJsonValue KeyToJson(const Math::ControlPoint<T>& key)
{
    // The elements carry no names, so their position is their only label. ReadJson for
    // ControlPoint takes them one by one in this same order, and a change here has to be made
    // there too.
    return QJsonArray{CurveValueToJson(key.value), CurveValueToJson(key.tanIn), CurveValueToJson(key.tanOut),
                      DoubleToJson(key.knot), DoubleToJson(key.knotTanIn), DoubleToJson(key.knotTanOut),
                      BoolToJson(key.selected), BoolToJson(key.tanInSelected), BoolToJson(key.tanOutSelected),
                      IntToJson(key.index)};
}

template <class T>
bool JsonToKey(const QJsonValue& json, Math::ControlPoint<T>& key)
{
    // The key reader ignores the results of its parts and returns true, so a malformed tangent or
    // knot does not make the key fail.
    return JsonDetail::ReadJson(json, key);
}

template <class T>
QJsonValue PointToJson(const Math::pts<T>& point)
{
    // A point starts with its knot, whereas a key starts with its value: a vector point at knot
    // 0.5 is [0.5, [x, y, z]].
    return QJsonArray{DoubleToJson(point.knot), CurveValueToJson(point.value)};
}

template <class T>
bool JsonToPoint(const QJsonValue& json, Math::pts<T>& point)
{
    // Elements are fetched by index, and an absent one is undefined, so a missing knot reads as 0.
    // The result is true whatever the input holds.
    JsonToDouble(json[0], point.knot);
    JsonDetail::ReadJson(json[1], point.value);
    return true;
}

} // namespace

// The public functions only fix the curve type; the layout and the reading rules are those of the
// templates above.
QJsonValue ControlPointDoubleToJson(const Math::ControlPoint<double>& value) { return KeyToJson(value); }
QJsonValue ControlPointVec3ToJson(const Math::ControlPoint<Math::Vec3>& value) { return KeyToJson(value); }
QJsonValue ControlPointQuaternionToJson(const Math::ControlPoint<Math::Quaternion>& value) { return KeyToJson(value); }
bool JsonToControlPointDouble(const QJsonValue& json, Math::ControlPoint<double>& value) { return JsonToKey(json, value); }
bool JsonToControlPointVec3(const QJsonValue& json, Math::ControlPoint<Math::Vec3>& value) { return JsonToKey(json, value); }
bool JsonToControlPointQuaternion(const QJsonValue& json, Math::ControlPoint<Math::Quaternion>& value)
{
    return JsonToKey(json, value);
}

// Only the cps list is written, and the matching reader fills only that list, so anything else set
// on the object is outside the JSON form. The template argument is spelled out because KeyToJson
// is passed as a function, with no argument to deduce its type from.
QJsonValue CPsDoubleToJson(const Math::CPs<double>& value) { return CountedListToJson(value.cps, KeyToJson<double>); }
QJsonValue CPsVec3ToJson(const Math::CPs<Math::Vec3>& value) { return CountedListToJson(value.cps, KeyToJson<Math::Vec3>); }
QJsonValue CPsQuaternionToJson(const Math::CPs<Math::Quaternion>& value)
{
    return CountedListToJson(value.cps, KeyToJson<Math::Quaternion>);
}
bool JsonToCPsDouble(const QJsonValue& json, Math::CPs<double>& value)
{
    // Since the reader of a single key returns true for any input, a false result here can only
    // come from reading the list itself.
    return JsonDetail::ReadJson(json, value);
}
bool JsonToCPsVec3(const QJsonValue& json, Math::CPs<Math::Vec3>& value)
{
    return JsonDetail::ReadJson(json, value);
}
bool JsonToCPsQuaternion(const QJsonValue& json, Math::CPs<Math::Quaternion>& value)
{
    return JsonDetail::ReadJson(json, value);
}

QJsonValue PtsVec3VectorToJson(const std::vector<Math::pts<Math::Vec3>>& value)
{
    // The vector is a member of no wrapper here, so it is handed over directly. Its points carry
    // no tangents or selection flags, only knot and value.
    return CountedListToJson(value, PointToJson<Math::Vec3>);
}
QJsonValue PtsQuaternionVectorToJson(const std::vector<Math::pts<Math::Quaternion>>& value)
{
    return CountedListToJson(value, PointToJson<Math::Quaternion>);
}
bool JsonToPtsVec3Vector(const QJsonValue& json, std::vector<Math::pts<Math::Vec3>>& value)
{
    // JsonToPoint accepts any element, so only the list reading can make this return false.
    return JsonToCountedList(json, value, JsonToPoint<Math::Vec3>);
}
bool JsonToPtsQuaternionVector(const QJsonValue& json, std::vector<Math::pts<Math::Quaternion>>& value)
{
    return JsonToCountedList(json, value, JsonToPoint<Math::Quaternion>);
}

} // namespace TAVO::SG
