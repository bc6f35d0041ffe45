/*
 * Manages the float array of a run-time-sized matrix and does arithmetic on it, with plain loops
 * for element-wise work and Eigen for products, transposes and decompositions. Eigen reaches the
 * array through views that copy nothing. Add, Subtract, Scale and Multiply copy this matrix and
 * run their in-place counterpart on the copy. SVD and PseudoInverse share one decomposition per
 * thread, so its results must be read before the next decomposition on that thread. Operands of
 * unsuitable size are logged as warnings, not thrown.
 */
#include "core/math/MatMxN.h"

#include "core/math/Tolerance.h"

#include <Eigen/Dense>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace TAVO::Math {

namespace {

using RowMajorXf = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstView = Eigen::Map<const RowMajorXf>;
using View = Eigen::Map<RowMajorXf>;

// The view borrows the array, so it must not outlive the matrix or a reallocation. The row-major
// type matters: Eigen's default is column-major and would read the elements transposed.
ConstView ViewOf(const MatMxN& a)
{
    return ConstView(a.data, a.rows, a.cols);
}

View ViewOf(MatMxN& a)
{
    return View(a.data, a.rows, a.cols);
}

std::shared_ptr<spdlog::logger> Log()
{
    // spdlog::get gives null when no logger of that name is registered. Looking it up on each call
    // also picks up one registered later.
    auto logger = spdlog::get("file_logger");
    return logger ? logger : spdlog::default_logger();
}

bool SameSize(const MatMxN& a, const MatMxN& b, const char* operation)
{
    if (a.rows == b.rows && a.cols == b.cols)
        return true;
    Log()->warn("MatMxN::{0}: sizes {1}x{2} and {3}x{4} differ", operation, a.rows, a.cols, b.rows, b.cols);
    return false;
}

float* NewZeroFilled(uint64_t count)
{
    // The trailing () zero-fills the array. The count is 64-bit because 70000 x 70000 = 4.9e9
    // elements would wrap in 32 bits.
    return count == 0 ? nullptr : new float[count]();
}

// The decomposition of one thread, kept between calls: the IK solvers decompose
// matrices of the same shape every iteration, and a kept decomposition reuses its
// workspace instead of allocating it again.
struct ThinSvd {
    // Eigen's column-major copy of the input, so that a plain view and a transposed one fit the
    // same solver, and outputs may overwrite the source matrix.
    Eigen::MatrixXf input;
    Eigen::JacobiSVD<Eigen::MatrixXf> svd;

    // Decomposes a tall (rows >= cols) input.
    template <typename Expression>
    const Eigen::JacobiSVD<Eigen::MatrixXf>& Compute(const Expression& a)
    {
        input = a;
        svd.compute(input, Eigen::ComputeThinU | Eigen::ComputeThinV);
        return svd;
    }
};

ThinSvd& ThreadSvd()
{
    // One instance per thread, so threads need no lock; the next Compute on the same thread
    // overwrites the result.
    thread_local ThinSvd svd;
    return svd;
}

} // namespace

MatMxN::MatMxN(uint32_t rows_, uint32_t cols_)
    : data(NewZeroFilled(static_cast<uint64_t>(rows_) * cols_)), rows(rows_), cols(cols_)
{
}

MatMxN::MatMxN(const MatMxN& other) : MatMxN(other.rows, other.cols)
{
    std::copy_n(other.data, ElementCount(), data);
}

MatMxN::MatMxN(MatMxN&& other) noexcept
    : data(std::exchange(other.data, nullptr)), rows(std::exchange(other.rows, 0u)),
      cols(std::exchange(other.cols, 0u))
{
}

MatMxN& MatMxN::operator=(const MatMxN& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

MatMxN& MatMxN::operator=(MatMxN&& other) noexcept
{
    if (this != &other) {
        // Frees the old array before taking over the other one; without the self test above, a
        // self-move would lose its own elements.
        Release();
        data = std::exchange(other.data, nullptr);
        rows = std::exchange(other.rows, 0u);
        cols = std::exchange(other.cols, 0u);
    }
    return *this;
}

MatMxN::~MatMxN()
{
    delete[] data;
}

void MatMxN::Release()
{
    delete[] data;
    data = nullptr;
    rows = cols = 0;
}

void MatMxN::Allocate(uint32_t rows_, uint32_t cols_)
{
    // Releasing first leaves a valid empty matrix if the allocation throws.
    Release();
    data = NewZeroFilled(static_cast<uint64_t>(rows_) * cols_);
    rows = rows_;
    cols = cols_;
}

void MatMxN::Assign(const MatMxN& src)
{
    if (this == &src)
        return;
    // Only the element count decides about reallocation: a 2x6 matrix assigned from a 3x4 one
    // keeps its 12 floats and just changes shape.
    if (ElementCount() != src.ElementCount())
        Allocate(src.rows, src.cols);
    rows = src.rows;
    cols = src.cols;
    std::copy_n(src.data, ElementCount(), data);
}

bool MatMxN::NotEquals(const MatMxN& other) const
{
    // Must come first, since the comparison below walks both arrays with this matrix's count.
    if (rows != other.rows || cols != other.cols)
        return true;
    return !AllWithin(data, other.data, ElementCount(), MatrixEqualityTolerance);
}

void MatMxN::SetZero()
{
    std::fill_n(data, ElementCount(), 0.0f);
}

void MatMxN::SetIdentity()
{
    SetZero();
    // The diagonal step is cols + 1: a 2x3 matrix gets ones at indices 0 and 4.
    for (uint32_t i = 0; i < std::min(rows, cols); ++i)
        data[static_cast<uint64_t>(i) * cols + i] = 1.0f;
}

MatMxN MatMxN::Add(const MatMxN& b) const
{
    // Checked here as well as in AddInPlace, because that one would leave the copy unchanged
    // instead of giving an empty result.
    if (!SameSize(*this, b, "Add"))
        return {};
    MatMxN r(*this);
    // AddInPlace returns an lvalue reference; without the move, the return would copy the whole
    // array again.
    return std::move(r.AddInPlace(b));
}

MatMxN MatMxN::Subtract(const MatMxN& b) const
{
    if (!SameSize(*this, b, "Subtract"))
        return {};
    MatMxN r(*this);
    return std::move(r.SubtractInPlace(b));
}

MatMxN& MatMxN::AddInPlace(const MatMxN& b)
{
    if (SameSize(*this, b, "AddInPlace")) {
        for (uint64_t i = 0; i < ElementCount(); ++i)
            data[i] += b.data[i];
    }
    return *this;
}

MatMxN& MatMxN::SubtractInPlace(const MatMxN& b)
{
    if (SameSize(*this, b, "SubtractInPlace")) {
        for (uint64_t i = 0; i < ElementCount(); ++i)
            data[i] -= b.data[i];
    }
    return *this;
}

MatMxN MatMxN::Scale(float s) const
{
    MatMxN r(*this);
    return std::move(r.ScaleInPlace(s));
}

MatMxN MatMxN::Divide(float s) const
{
    MatMxN r(*this);
    // Divides each element instead of scaling by 1/s, which would round twice. A zero s gives
    // infinities or NaN.
    for (uint64_t i = 0; i < r.ElementCount(); ++i)
        r.data[i] /= s;
    return r;
}

MatMxN& MatMxN::ScaleInPlace(float s)
{
    for (uint64_t i = 0; i < ElementCount(); ++i)
        data[i] *= s;
    return *this;
}

// On mismatched sizes the result is a copy of this matrix, not an empty one as with Add.
MatMxN MatMxN::Multiply(const MatMxN& b) const
{
    MatMxN r(*this);
    return std::move(r.MultiplyInPlace(b));
}

MatMxN& MatMxN::MultiplyInPlace(const MatMxN& b)
{
    if (cols != b.rows) {
        Log()->warn("MatMxN::MultiplyInPlace: {0}x{1} times {2}x{3} is undefined", rows, cols, b.rows, b.cols);
        return *this;
    }
    // Covers a square b, including b being this matrix itself. Past this branch b is a different
    // matrix, so this array can be freed after the product.
    if (b.cols == cols) {
        // Same shape afterwards: keep the array, but the product must not read what it writes.
        const RowMajorXf product = ViewOf(*this) * ViewOf(b);
        std::copy_n(product.data(), ElementCount(), data);
        return *this;
    }
    float* result = NewZeroFilled(static_cast<uint64_t>(rows) * b.cols);
    // The result is a fresh array that neither operand reads, so noalias can skip Eigen's
    // temporary. For example, 2x3 times 3x4 fills 8 new floats.
    if (result)
        View(result, rows, b.cols).noalias() = ViewOf(*this) * ViewOf(b);
    delete[] data;
    data = result;
    cols = b.cols;
    if (!data)
        rows = cols = 0;
    return *this;
}

MatMxN MatMxN::Transpose() const
{
    MatMxN r(cols, rows);
    if (r.data)
        ViewOf(r) = ViewOf(*this).transpose();
    return r;
}

float MatMxN::FrobeniusNorm() const
{
    float sum = 0.0f;
    for (uint64_t i = 0; i < ElementCount(); ++i)
        sum += data[i] * data[i];
    return std::sqrt(sum);
}

int MatMxN::SVD(MatMxN& U, MatMxN& S, MatMxN& V) const
{
    if (rows < cols || ElementCount() == 0) {
        Log()->warn("MatMxN::SVD: a {0}x{1} matrix has no thin decomposition here (rows must be >= cols > 0)",
                    rows, cols);
        return 0;
    }
    // A reference into the thread's decomposition, valid until the next Compute on this thread.
    const auto& svd = ThreadSvd().Compute(ViewOf(*this));
    // Outputs that already have the right shape keep their arrays, so repeated calls with the same
    // matrices do not reallocate them.
    if (U.rows != rows || U.cols != cols)
        U.Allocate(rows, cols);
    if (S.rows != cols || S.cols != cols)
        S.Allocate(cols, cols);
    if (V.rows != cols || V.cols != cols)
        V.Allocate(cols, cols);
    ViewOf(U) = svd.matrixU();
    // Only the diagonal is written below, so old off-diagonal values in a reused S must be cleared
    // first.
    S.SetZero();
    for (uint32_t i = 0; i < cols; ++i)
        S.data[static_cast<uint64_t>(i) * cols + i] = svd.singularValues()(i);
    ViewOf(V) = svd.matrixV();
    return static_cast<int>(svd.rank());
}

MatMxN MatMxN::PseudoInverse() const
{
    MatMxN r(cols, rows);
    if (!r.data)
        return r;
    // A wide matrix is decomposed through its transpose: pinv(A) = pinv(Aᵀ)ᵀ.
    const bool wide = rows < cols;
    // Both branches yield a reference to the same thread-local object, so nothing is copied. For a
    // 2x3 matrix the 3x2 transpose is decomposed, giving a 3x2 U and a 2x2 V.
    const auto& svd = wide ? ThreadSvd().Compute(ViewOf(*this).transpose()) : ThreadSvd().Compute(ViewOf(*this));
    Eigen::VectorXf inverted = svd.singularValues();
    // The cutoff is absolute, not relative to the largest singular value: 0.5 becomes 2, while
    // 5e-8 becomes 0 rather than 2e7.
    for (Eigen::Index i = 0; i < inverted.size(); ++i)
        inverted(i) = std::fabs(inverted(i)) > 1e-7f ? 1.0f / inverted(i) : 0.0f;
    // With Aᵀ = U S Vᵀ, pinv(Aᵀ) is V S⁺ Uᵀ, and transposing that swaps U and V compared with the
    // tall case.
    if (wide)
        ViewOf(r).noalias() = svd.matrixU() * inverted.asDiagonal() * svd.matrixV().transpose();
    else
        ViewOf(r).noalias() = svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose();
    return r;
}

} // namespace TAVO::Math
