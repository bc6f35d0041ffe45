#pragma once
// Single-precision matrix of run-time size: the Jacobians, error vectors and degree-of-
// freedom vectors of the IK solvers (an n × 1 matrix is a column vector) and small
// least-squares problems. Row-major; element (r, c) is data[r*cols + c]. The matrix owns
// its array; an empty matrix has a null array and 0 × 0. Every new array is zero-filled.
#include <cstdint>

namespace TAVO::Math {

class MatMxN {
public:
    float* data = nullptr;
    uint32_t rows = 0;
    uint32_t cols = 0;

    MatMxN() = default;
    MatMxN(uint32_t rows, uint32_t cols);
    MatMxN(const MatMxN& other);
    MatMxN(MatMxN&& other) noexcept;
    MatMxN& operator=(const MatMxN& other);  // deep
    MatMxN& operator=(MatMxN&& other) noexcept;
    ~MatMxN();

    // Frees the array; the matrix becomes empty.
    void Release();
    // Frees what it held and takes a new zero-filled rows × cols array.
    void Allocate(uint32_t rows, uint32_t cols);
    // Copies the source's dimensions and elements, resizing this array when needed.
    void Assign(const MatMxN& src);

    float* Row(uint32_t r) { return data + static_cast<uint64_t>(r) * cols; }
    const float* Row(uint32_t r) const { return data + static_cast<uint64_t>(r) * cols; }
    uint64_t ElementCount() const { return static_cast<uint64_t>(rows) * cols; }

    // True when the sizes differ or any element pair differs by more than 1e-5
    // (a NaN element always differs).
    bool NotEquals(const MatMxN& other) const;

    void SetZero();
    // Zero, then 1 on the diagonal for i < min(rows, cols).
    void SetIdentity();

    // Element-wise on operands of equal size. A size mismatch is logged and gives an
    // empty result (or leaves this unchanged).
    MatMxN Add(const MatMxN& b) const;
    MatMxN Subtract(const MatMxN& b) const;
    MatMxN& AddInPlace(const MatMxN& b);
    MatMxN& SubtractInPlace(const MatMxN& b);
    MatMxN Scale(float s) const;
    MatMxN Divide(float s) const;
    MatMxN& ScaleInPlace(float s);

    // this × b through Eigen. this is m × n, b must be n × p; this becomes m × p (a new
    // array only when p != n). Mismatched sizes are logged and leave this unchanged.
    MatMxN Multiply(const MatMxN& b) const;
    MatMxN& MultiplyInPlace(const MatMxN& b);
    MatMxN Transpose() const;
    // Square root of the sum of squares, accumulated in float from first to last.
    float FrobeniusNorm() const;

    // Thin SVD of this m × n matrix (m >= n): U (m × n), S (n × n, singular values on the
    // diagonal, decreasing), V (n × n) with this = U × S × Vᵀ. Outputs of another size are
    // resized. Returns the numerical rank (Eigen JacobiSVD's default threshold). A wide
    // matrix (m < n) is refused: logged, outputs untouched, rank 0.
    int SVD(MatMxN& U, MatMxN& S, MatMxN& V) const;
    // Moore-Penrose inverse (n × m), singular values up to 1e-7 cut to zero. A wide
    // matrix is handled through its transpose.
    MatMxN PseudoInverse() const;
};

} // namespace TAVO::Math
