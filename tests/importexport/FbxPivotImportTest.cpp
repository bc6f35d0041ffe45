// A model whose transform uses a rotation order other than X first, pre-rotation, rotation and
// scaling pivots and offsets, with an animated rotation: the imported joints stand where the FBX
// transform chain puts them, at rest and at the animated key. The expectation is built here in the
// column form the format documents, T · Roff · Rp · Rpre · R · Rpost⁻¹ · Rp⁻¹ · Soff · Sp · S · Sp⁻¹,
// with R = Rx · Ry · Rz for the order Z, Y, X (Z turns first).
#include "importexport/fbx/FBXLoader.h"
#include "tests/importexport/ImportFixture.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"

#include <array>
#include <cmath>
#include <numbers>

namespace TAVO::Testing {

namespace {

// Column-form 4 × 4 matrices, as the format writes its chain.
using Column = std::array<std::array<double, 4>, 4>;

Column Identity()
{
    Column m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0;
    return m;
}

Column Times(const Column& a, const Column& b)
{
    Column m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k)
                m[r][c] += a[r][k] * b[k][c];
        }
    }
    return m;
}

// Scale by s, then move by t.
Column ScaleAndMove(const std::array<double, 3>& s, const std::array<double, 3>& t)
{
    Column m = Identity();
    for (int i = 0; i < 3; ++i) {
        m[i][i] = s[i];
        m[i][3] = t[i];
    }
    return m;
}

Column Move(double x, double y, double z)
{
    return ScaleAndMove({1.0, 1.0, 1.0}, {x, y, z});
}

Column Scale(double x, double y, double z)
{
    return ScaleAndMove({x, y, z}, {0.0, 0.0, 0.0});
}

// A turn of degrees about axis 0 (X), 1 (Y) or 2 (Z), counter-clockwise looking down the axis.
Column Turn(int axis, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    Column m = Identity();
    m[i][i] = std::cos(a);
    m[i][j] = -std::sin(a);
    m[j][i] = std::sin(a);
    m[j][j] = std::cos(a);
    return m;
}

// The model "Root" of the file below with its X rotation at rotationX.
Column RootLocal(double rotationX)
{
    const Column r = Times(Turn(0, rotationX), Times(Turn(1, 45.0), Turn(2, 60.0))); // Z, then Y, then X
    const Column pre = Turn(2, 90.0);
    Column m = Move(10.0, 0.0, 0.0);          // T
    m = Times(m, Move(0.0, 1.0, 0.0));        // Roff
    m = Times(m, Move(1.0, 2.0, 3.0));        // Rp
    m = Times(m, Times(pre, r));              // Rpre · R (no post-rotation)
    m = Times(m, Move(-1.0, -2.0, -3.0));     // Rp⁻¹
    m = Times(m, Move(0.0, 0.0, 0.2));        // Soff
    m = Times(m, Move(0.5, 0.0, 0.0));        // Sp
    m = Times(m, Scale(2.0, 1.0, 1.0));       // S
    return Times(m, Move(-0.5, 0.0, 0.0));    // Sp⁻¹
}

// One second is 46186158000 in the file's time unit; the key at 1 s turns X from 30 to 90 degrees.
const char* const PivotFile = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",1
		P: "UpAxisSign", "int", "Integer", "",1
		P: "FrontAxis", "int", "Integer", "",2
		P: "FrontAxisSign", "int", "Integer", "",1
		P: "CoordAxis", "int", "Integer", "",0
		P: "CoordAxisSign", "int", "Integer", "",1
		P: "UnitScaleFactor", "double", "Number", "",100
	}
}
Objects:  {
	NodeAttribute: 10, "NodeAttribute::Root", "LimbNode" {
		TypeFlags: "Skeleton"
	}
	NodeAttribute: 11, "NodeAttribute::Tip", "LimbNode" {
		TypeFlags: "Skeleton"
	}
	Model: 1, "Model::Root", "LimbNode" {
		Version: 232
		Properties70:  {
			P: "RotationActive", "bool", "", "",1
			P: "RotationOrder", "enum", "", "",5
			P: "PreRotation", "Vector3D", "Vector", "",0,0,90
			P: "RotationOffset", "Vector3D", "Vector", "",0,1,0
			P: "RotationPivot", "Vector3D", "Vector", "",1,2,3
			P: "ScalingOffset", "Vector3D", "Vector", "",0,0,0.2
			P: "ScalingPivot", "Vector3D", "Vector", "",0.5,0,0
			P: "Lcl Translation", "Lcl Translation", "", "A",10,0,0
			P: "Lcl Rotation", "Lcl Rotation", "", "A",30,45,60
			P: "Lcl Scaling", "Lcl Scaling", "", "A",2,1,1
		}
	}
	Model: 2, "Model::Tip", "LimbNode" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",0,5,0
		}
	}
	AnimationStack: 20, "AnimStack::Take", "" {
	}
	AnimationLayer: 21, "AnimLayer::Base", "" {
	}
	AnimationCurveNode: 22, "AnimCurveNode::R", "" {
		Properties70:  {
			P: "d|X", "Number", "", "A",30
		}
	}
	AnimationCurve: 23, "AnimCurve::", "" {
		Default: 30
		KeyVer: 4009
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 30,90
		}
	}
}
Connections:  {
	C: "OO",1,0
	C: "OO",2,1
	C: "OO",10,1
	C: "OO",11,2
	C: "OO",21,20
	C: "OO",22,21
	C: "OP",22,1, "Lcl Rotation"
	C: "OP",23,22, "d|X"
}
)";

} // namespace

class FbxPivotImport : public ImportTest {
protected:
    Math::Mat4x4 WorldAt(const std::string& name, double frame)
    {
        {
            std::lock_guard lock(GlobalSceneMutex);
            SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
            SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
            timeline->SetValueOf("CurrentFrame", frame);
            (void)timeline->ValueOf<bool>("ForceUpdate");
        }
        return Value<Math::Mat4x4>(NodeNamed(name), "WorldTransform");
    }

    // The imported row-form matrix against the column-form expectation.
    static void ExpectSame(const Math::Mat4x4& imported, const Column& expected, const std::string& what)
    {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(imported.m[4 * c + r], expected[r][c], 1e-5) << what << " element " << r << ", " << c;
        }
    }
};

TEST_F(FbxPivotImport, JointsStandWhereTheRotationOrderPivotsAndOffsetsPutThem)
{
    const std::string path = Write("pivots.fbx", PivotFile);
    ImportExport::FBXLoader loader;
    loader.SetFileName(path);
    loader.SetImportParams(true, true, true, true, 1.0);
    ASSERT_TRUE(loader.Load()) << (MessageLines().empty() ? "" : MessageLines().back());
    ASSERT_EQ(TypeOf(NodeNamed("Root")), ToInt(NodeType::Joint));

    // At 24 frames per second the key at 1 s lands on frame 24. (Between keys the turn is
    // interpolated X first, which the file's order does not promise to match.)
    for (const auto& [frame, rotationX] : {std::pair{0.0, 30.0}, std::pair{24.0, 90.0}}) {
        const std::string at = " at frame " + std::to_string(frame);
        const Column root = RootLocal(rotationX);
        ExpectSame(WorldAt("Root", frame), root, "Root" + at);
        ExpectSame(WorldAt("Tip", frame), Times(root, Move(0.0, 5.0, 0.0)), "Tip" + at);
    }
}

} // namespace TAVO::Testing
