// The device math of the kernels against host references: the tiled product with padded
// per-layer sizes, rotation vectors through quaternions and back (ToQuat, QuatToVec with
// the w >= 0 flip), and rotation matrices to quaternions (Mat3x3ToQ) in the orientation error.
#include "OpenCLFixtures.h"

#include <cmath>
#include <random>

namespace TAVO::IKSolver {
namespace {

// A device buffer for one test, released at the end of the scope.
class DeviceBuffer {
public:
    // The element type is known only here; the object keeps just the byte count, so a vector of 5
    // ints is remembered as 20 bytes. The solver is held by reference and must outlive the buffer,
    // because the destructor releases through it.
    template <class T>
    DeviceBuffer(OpenCLIK& cl, const std::vector<T>& data) : cl_(cl), bytes_(data.size() * sizeof(T))
    {
        // Several tests pass a temporary vector, which dies at the end of the declaration, so the
        // contents must be taken over before this call returns.
        buffer_ = cl.CreateDeviceBuffer(bytes_, data.data());
    }
    ~DeviceBuffer() { cl_.ReleaseDeviceBuffer(buffer_); }
    // A copy would hold the same cl_mem and release it a second time.
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    operator cl_mem() const { return buffer_; }
    // The caller names the element type again, and it must match the one the buffer was made from,
    // since only the byte count decides how many elements come back. EXPECT is used because a
    // googletest ASSERT cannot stand in a function that returns a value; after a failed read the
    // test goes on with whatever is in the vector.
    template <class T>
    std::vector<T> Read() const
    {
        std::vector<T> out(bytes_ / sizeof(T));
        EXPECT_TRUE(cl_.ReadDeviceBuffer(buffer_, bytes_, out.data()));
        return out;
    }

private:
    OpenCLIK& cl_;
    size_t bytes_;
    cl_mem buffer_ = nullptr;
};

std::vector<float> RandomValues(size_t count, unsigned seed)
{
    // A fixed seed per call gives the same inputs on every run, and different seeds keep the two
    // factors of a product unrelated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& x : v)
        x = unit(random);
    return v;
}

// Two layers of padded 19 x 23 and 23 x 5 blocks (over one tile in each direction); the
// second layer's own extents are smaller, so everything outside them must come out 0.
TEST(OpenCLKernels, TiledProductMatchesTheNaiveProductWithinEachLayersSizes)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    // The macro has to stand in the test body, because the skip works by returning from it, and it
    // must come before the first use of the pointer, which is null when the set-up failed.
    SKIP_WITHOUT_OPENCL(cl);
    const int N = 2, ra = 19, ca = 23, cb = 5;
    const std::vector<float> a = RandomValues(N * ra * ca, 1), b = RandomValues(N * ca * cb, 2);
    // Layer 0 fills its whole 19 x 5 result, while layer 1 counts only 7 rows and 3 columns, so
    // its rows 7 to 18 and columns 3 and 4 are padding.
    const std::vector<int> rowSizes = {19, 7}, colSizes = {5, 3};
    for (const int transposed : {0, 1}) {
        // The result starts at -7, so a padding cell the kernel never writes shows up instead of
        // passing for the expected 0.
        DeviceBuffer da(*cl, a), db(*cl, b), dc(*cl, std::vector<float>(N * ra * cb, -7.0f));
        DeviceBuffer rows(*cl, rowSizes), cols(*cl, colSizes);
        // The layers are stacked along the second work dimension, which is why only that one is
        // multiplied by N.
        ASSERT_TRUE(cl->RunKernel2D(KernelId::MAxMB,
                                    {static_cast<cl_mem>(da), static_cast<cl_mem>(db), static_cast<cl_mem>(dc), static_cast<cl_mem>(rows),
                                     static_cast<cl_mem>(cols), ra, ca, ca, cb, ra, cb, static_cast<int>(Blocks(ra)),
                                     static_cast<int>(Blocks(ca)), 1, transposed, 0, 0},
                                    16 * Blocks(cb), 16 * Blocks(ra) * N));
        const std::vector<float> c = dc.Read<float>();
        for (int m = 0; m < N; ++m)
            for (int r = 0; r < ra; ++r)
                for (int k = 0; k < cb; ++k) {
                    double expected = 0.0;
                    // The test limits rows and columns to the layer's own sizes, but the inner sum
                    // always runs over the full padded 23 values.
                    if (r < rowSizes[m] && k < colSizes[m])
                        for (int i = 0; i < ca; ++i)
                            expected += a[m * ra * ca + r * ca + i] * b[m * ca * cb + i * cb + k];
                    // A layer's result takes 19 * 5 = 95 floats. For layer 1, row 2, column 3 the
                    // plain layout reads 95 + 2 * 5 + 3 = 108 and the transposed one 95 + 3 * 19 +
                    // 2 = 154.
                    const float got = transposed ? c[m * ra * cb + k * ra + r] : c[m * ra * cb + r * cb + k];
                    ASSERT_NEAR(got, expected, 1e-4) << "layer " << m << " (" << r << ", " << k << ") transposed " << transposed;
                }
    }
}

// Rotation vectors through KernelAddFullJPPastMotionsJV (ToQuat, the w >= 0 flip, QuatToVec)
// against the host's quaternion round trip.
TEST(OpenCLKernels, RotationVectorsComeBackAsTheHostWrapsThem)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    const double twoPi = 2.0 * 3.14159265358979;
    // The zero vector has no axis to divide out. (1, 2, -2) has length 3, hence the division by 3
    // in the scale; half its angle is just below pi, so w is negative and the flip is taken. (3,
    // 0.5, 0) has length about 3.04, so w is still slightly positive and no flip happens.
    std::vector<Math::Vec3> vectors = {
        {0.0, 0.0, 0.0},
        {0.3, -0.2, 0.5},
        Math::Vec3(1.0, 2.0, -2.0).Scale((twoPi - 0.1) / 3.0), // length 2 pi - 0.1
        {3.0, 0.5, 0.0},                                     // just below pi
        {4e-6, 0.0, 3e-6},                                   // between the two small thresholds
    };
    std::mt19937 random(4);
    // Components up to 2.5 allow lengths up to about 4.33, so random vectors can fall on both
    // sides of pi.
    std::uniform_real_distribution<double> unit(-2.5, 2.5);
    for (int i = 0; i < 20; ++i)
        vectors.emplace_back(unit(random), unit(random), unit(random));
    const int J = static_cast<int>(vectors.size()), F = 3 * J;
    std::vector<float> full(F);
    std::vector<int> offsets(J);
    for (int j = 0; j < J; ++j) {
        offsets[j] = 3 * j;
        for (int k = 0; k < 3; ++k)
            full[3 * j + k] = static_cast<float>(vectors[j].At(k));
    }
    // The other two motion inputs are zero, so the output is the round trip of the first one
    // alone.
    DeviceBuffer dFull(*cl, full), dPast(*cl, std::vector<float>(F, 0.0f)), dJV(*cl, std::vector<float>(F, 0.0f));
    DeviceBuffer dOff(*cl, offsets), dTypes(*cl, std::vector<cl_uint>(J, 1)), dRec(*cl, std::vector<uint8_t>(J, 1));
    // No component of a wrapped vector can exceed pi in size, so a leftover -9 marks a value that
    // was not written.
    DeviceBuffer dOut(*cl, std::vector<float>(F, -9.0f));
    ASSERT_TRUE(cl->RunKernel(KernelId::AddFullJPPastMotionsJV,
                              {static_cast<cl_mem>(dFull), static_cast<cl_mem>(dPast), static_cast<cl_mem>(dJV), static_cast<cl_mem>(dOff),
                               static_cast<cl_mem>(dOff), static_cast<cl_mem>(dTypes), static_cast<cl_mem>(dRec), static_cast<cl_mem>(dOut),
                               1, J, F, F},
                              J));
    const std::vector<float> out = dOut.Read<float>();
    for (int j = 0; j < J; ++j) {
        Math::Quaternion q = vectors[j].ToQuaternion();
        // q and -q are the same rotation; choosing w >= 0 selects the one whose angle is at most
        // pi.
        if (q.w < 0.0)
            q.Negate();
        const Math::Vec3 expected = q.ToRotationVector();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[3 * j + k], expected.At(k), 2e-4) << "vector " << j;
    }
    // The long vector comes back as length 0.1 the other way.
    const Math::Vec3 wrapped(out[6], out[7], out[8]);
    // Offsets 6 to 8 belong to vector 2. A turn of 2 pi - 0.1 about an axis equals a turn of 0.1
    // about the opposite axis, hence the negative dot product.
    EXPECT_NEAR(wrapped.Length(), 0.1, 1e-4);
    EXPECT_LT(wrapped.Dot(vectors[2]), 0.0);
}

// KernelEffErrors: the orientation error of world rotations against a goal (Mat3x3ToQ over
// all four of its branches, then QuatToVec) and a position error, next to an empty slot.
TEST(OpenCLKernels, EffectorErrorsMatchTheHostMeasures)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    // The first rotation is small and has a positive trace. The others turn by nearly pi about
    // mostly x, y and z, which makes w tiny and a different diagonal element the largest each
    // time.
    std::vector<Math::Quaternion> rotations = {
        Math::Vec3(0.2, 0.1, -0.3).ToQuaternion(), Math::Vec3(3.0, 0.1, 0.0).ToQuaternion(),
        Math::Vec3(0.0, 3.05, 0.2).ToQuaternion(), Math::Vec3(0.1, -0.1, 3.1).ToQuaternion(),
    };
    const Math::Mat3x3 goal = Math::Vec3(0.05, -0.1, 0.02).ToQuaternion().ToMat3x3();
    // Slots 0 to 3 hold the rotations, slot 4 the position effector and slot 5 the empty one; each
    // slot has its own joint matrix.
    const int E = static_cast<int>(rotations.size()) + 2; // + one position effector + one empty slot
    const int J = E;
    std::vector<float> gts(J * 16, 0.0f), eff2Node(E * 3, 0.0f), tGoals(E * 3, 0.0f), oGoals(E * 9, 0.0f), weights(E, 0.5f);
    std::vector<int> types(E, 1), nodes(E);
    for (int e = 0; e < E; ++e) {
        nodes[e] = e;
        Math::Mat4x4 w = e < static_cast<int>(rotations.size()) ? rotations[e].ToMat4x4() : Math::Mat4x4();
        // The translation sits in the last row of the matrix, so the row-by-row copy below puts it
        // at floats 12 to 14 of each joint.
        w.Row(3)[0] = 1.0;
        w.Row(3)[1] = 2.0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                gts[e * 16 + r * 4 + c] = static_cast<float>(w.Row(r)[c]);
        // The orientation goal is written for the position and empty slots too, so their zero
        // rotation error must come from the slot type and not from missing data.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                oGoals[e * 9 + r * 3 + c] = static_cast<float>(goal.Row(r)[c]);
    }
    const int position = E - 2, empty = E - 1;
    types[position] = 0;
    eff2Node[position * 3 + 2] = 1.0f; // offset (0, 0, 1) carried to (1, 2, 1)
    tGoals[position * 3] = 1.0f;
    tGoals[position * 3 + 1] = 2.5f;
    tGoals[position * 3 + 2] = 1.0f;
    // Both the type and the node are -1 here, while the weight stays 0.5 like everywhere else.
    types[empty] = -1;
    nodes[empty] = -1;
    DeviceBuffer dG(*cl, gts), dOff(*cl, eff2Node), dT(*cl, tGoals), dO(*cl, oGoals), dW(*cl, weights), dTy(*cl, types), dN(*cl, nodes);
    // An error built from squares cannot be negative, so the zeros checked below must have been
    // written by the kernel.
    DeviceBuffer dErr(*cl, std::vector<float>(E, -1.0f)), dTr(*cl, std::vector<float>(E, -1.0f)), dRot(*cl, std::vector<float>(E, -1.0f));
    ASSERT_TRUE(cl->RunKernel(KernelId::EffErrors,
                              {static_cast<cl_mem>(dG), static_cast<cl_mem>(dOff), static_cast<cl_mem>(dT), static_cast<cl_mem>(dO),
                               static_cast<cl_mem>(dW), static_cast<cl_mem>(dTy), static_cast<cl_mem>(dN), static_cast<cl_mem>(dErr),
                               static_cast<cl_mem>(dTr), static_cast<cl_mem>(dRot), E, 1, J},
                              E));
    const std::vector<float> err = dErr.Read<float>(), tr = dTr.Read<float>(), rot = dRot.Read<float>();
    for (size_t e = 0; e < rotations.size(); ++e) {
        const double angle = OrientationEffector::RotationError(rotations[e].ToMat3x3(), goal).Length();
        // The allowance grows with the squared angle: near 3 radians the value is about 4.5 and
        // the tolerance about 0.02.
        EXPECT_NEAR(rot[e], 0.5 * angle * angle, 2e-3 * (1.0 + angle * angle)) << "rotation " << e;
        EXPECT_EQ(tr[e], 0.0f);
        EXPECT_FLOAT_EQ(err[e], rot[e]);
    }
    // The carried point (1, 2, 1) misses the goal (1, 2.5, 1) by 0.5 along y; squared that is
    // 0.25, and halved 0.125.
    EXPECT_NEAR(tr[position], 0.5 * 0.25, 1e-5);
    EXPECT_EQ(rot[position], 0.0f);
    EXPECT_EQ(err[empty], 0.0f);
    EXPECT_EQ(tr[empty], 0.0f);
    EXPECT_EQ(rot[empty], 0.0f);
}

} // namespace
} // namespace TAVO::IKSolver
