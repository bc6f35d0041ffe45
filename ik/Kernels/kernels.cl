// Kernels of the OpenCL IK solver. Every buffer holds one padded block per solution layer
// (and per candidate where the host says so); the per-layer size buffers bound what is
// written. Matrices are row-major floats; 4x4 transforms act on row vectors
// (v' = v x M, translation in entries 12 to 14).

#define BLOCKSIZE 16
#define TAVO_DAMPING_EPSILON 0.03f
#define SMALLEPSILON 0.0000001f
#define EPSILON 0.00001f
#define BIGEPSILON 0.0001f
#define PI 3.14159265359f

// ---------------------------------------------------------------- small matrix helpers

void SetEye4x4(float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

float3 Mult4x4WitVec(const float* m, float3 p)
{
    return (float3)(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                    p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                    p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

float3 Mult4x4WitVec2(const float* m, float3 p)
{
    return Mult4x4WitVec(m, p);
}

void Transpose9(const float* a, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[c * 3 + r] = a[r * 3 + c];
}

void Transpose16(const float* a, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = a[r * 4 + c];
}

void Mat4x4Mult(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

void Mat4x4Mult2(const float* a, const float* b, float* out)
{
    Mat4x4Mult(a, b, out);
}

void Mat3x3Mult(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += a[r * 3 + k] * b[k * 3 + c];
            out[r * 3 + c] = s;
        }
}

// (3 x 4) x (4 x 3).
void Mat34x43Mult(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[r * 4 + k] * b[k * 3 + c];
            out[r * 3 + c] = s;
        }
}

// R^T x B with R the upper-left 3x3 of the 4x4 m.
void Rot4x4TMult3x3(const float* m, const float* b, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += m[k * 4 + r] * b[k * 3 + c];
            out[r * 3 + c] = s;
        }
}

float3 VecMult3x32(float3 v, const float* m)
{
    return (float3)(v.x * m[0] + v.y * m[3] + v.z * m[6],
                    v.x * m[1] + v.y * m[4] + v.z * m[7],
                    v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

// The quaternion (x, y, z, w) whose vector part is taken through the 3x3 m as a row vector.
float4 Q3x3Mult2(float4 q, const float* m)
{
    const float3 v = VecMult3x32(q.xyz, m);
    return (float4)(v, q.w);
}

float3 Cross(float3 a, float3 b)
{
    return cross(a, b);
}

float4 ToQuat(float3 r)
{
    const float len = length(r);
    if (len <= SMALLEPSILON)
        return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    const float3 axis = len > EPSILON ? r / len : (float3)(0.0f, 0.0f, 0.0f);
    return (float4)(axis * sin(len * 0.5f), cos(len * 0.5f));
}

float3 QuatToVec(float4 q)
{
    float halfAngle;
    if (q.w >= 1.0f)
        halfAngle = 0.0f;
    else if (q.w <= -1.0f)
        halfAngle = PI;
    else
        halfAngle = acos(q.w);
    const float angle = 2.0f * halfAngle;
    const float n = length(q.xyz);
    if (n > BIGEPSILON) {
        const float s = (angle > PI ? angle - 2.0f * PI : angle) / n;
        return q.xyz * s;
    }
    return (float3)(0.0f, 0.0f, 0.0f);
}

// Row-vector rotation matrix to quaternion (x, y, z, w).
float4 Mat3x3ToQ(const float* m)
{
    const float t = m[0] + m[4] + m[8];
    float q[4];
    if (t > 0.0f) {
        float s = sqrt(t + 1.0f);
        q[3] = s * 0.5f;
        s = 0.5f / s;
        q[0] = (m[5] - m[7]) * s;
        q[1] = (m[6] - m[2]) * s;
        q[2] = (m[1] - m[3]) * s;
    } else {
        int i = 0;
        if (m[4] > m[0])
            i = 1;
        if (m[8] > m[i * 3 + i])
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        float s = sqrt(m[i * 3 + i] - (m[j * 3 + j] + m[k * 3 + k]) + 1.0f);
        q[i] = s * 0.5f;
        if (s != 0.0f)
            s = 0.5f / s;
        q[3] = (m[j * 3 + k] - m[k * 3 + j]) * s;
        q[j] = (m[i * 3 + j] + m[j * 3 + i]) * s;
        q[k] = (m[i * 3 + k] + m[k * 3 + i]) * s;
    }
    return (float4)(q[0], q[1], q[2], q[3]);
}

void QTo4x4(float4 q, float* m)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void MultMatCenter(float* m, float3 c)
{
    for (int i = 0; i < 4; ++i) {
        m[i * 4 + 0] += c.x * m[i * 4 + 3];
        m[i * 4 + 1] += c.y * m[i * 4 + 3];
        m[i * 4 + 2] += c.z * m[i * 4 + 3];
    }
}

bool Inverse(const float* a, float* out)
{
    const float c00 = a[4] * a[8] - a[5] * a[7];
    const float c01 = a[5] * a[6] - a[3] * a[8];
    const float c02 = a[3] * a[7] - a[4] * a[6];
    const float det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (det == 0.0f)
        return false;
    const float inv = 1.0f / det;
    out[0] = c00 * inv;
    out[1] = (a[2] * a[7] - a[1] * a[8]) * inv;
    out[2] = (a[1] * a[5] - a[2] * a[4]) * inv;
    out[3] = c01 * inv;
    out[4] = (a[0] * a[8] - a[2] * a[6]) * inv;
    out[5] = (a[2] * a[3] - a[0] * a[5]) * inv;
    out[6] = c02 * inv;
    out[7] = (a[1] * a[6] - a[0] * a[7]) * inv;
    out[8] = (a[0] * a[4] - a[1] * a[3]) * inv;
    return true;
}

void DirectLSI(const float* a, float* out)
{
    float at[9], ata[9], inv[9];
    Transpose9(a, at);
    Mat3x3Mult(at, a, ata);
    if (Inverse(ata, inv)) {
        Mat3x3Mult(inv, at, out);
        return;
    }
    float aat[9];
    Mat3x3Mult(a, at, aat);
    if (Inverse(aat, inv)) {
        Mat3x3Mult(at, inv, out);
        return;
    }
    for (int i = 0; i < 9; ++i)
        out[i] = at[i];
}

// Derivative (3 x 4) of o rotated by the quaternion of k, by the quaternion's (x, y, z, w).
void GetJpe(float3 k, float3 o, float* out)
{
    float4 q = ToQuat(k);
    const float ql = length(q);
    if (ql > EPSILON)
        q /= ql;
    const float3 v = q.xyz;
    const float w = q.w;
    const float3 c = cross(v, o);
    const float3 b = 2.0f * (c + w * o);
    const float s = 2.0f * dot(v, o);
    out[0] = s;     out[1] = b.z;   out[2] = -b.y;  out[3] = b.x;
    out[4] = -b.z;  out[5] = s;     out[6] = b.x;   out[7] = b.y;
    out[8] = b.y;   out[9] = -b.x;  out[10] = s;    out[11] = b.z;
}

// Derivative (4 x 3) of the quaternion of k by k.
void GetJek(float3 k, float* out)
{
    const float kv[3] = {k.x, k.y, k.z};
    const float t = length(k);
    if (t > EPSILON) {
        const float a = sin(t * 0.5f) / t;
        const float c = (cos(t * 0.5f) * 0.5f - a) / (t * t);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i * 3 + j] = kv[i] * kv[j] * c + (i == j ? a : 0.0f);
        for (int j = 0; j < 3; ++j)
            out[9 + j] = -a * kv[j] * 0.5f;
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i * 3 + j] = i == j ? 0.5f : 0.0f;
        for (int j = 0; j < 3; ++j)
            out[9 + j] = -kv[j] * 0.25f;
    }
}

void Load16(__global const float* src, float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = src[i];
}

// Upper-left 3x3 of a 4x4.
void Upper3x3(const float* m, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = m[r * 4 + c];
}

// ---------------------------------------------------------------- tiled products

// Row row, column col of A x (bScale B) for a work item of a 16 x 16 work-group: A rowsA x colsA,
// B rowsB x colsB, over tiles tiles of 16 inner indices; entries outside the shapes read 0.
// Every item of the group must call it (it synchronises on the group's local tiles).
float TiledProduct(__global const float* a, __global const float* b, int row, int col, unsigned int rowsA, unsigned int colsA,
                   unsigned int rowsB, unsigned int colsB, unsigned int tiles, float bScale, __local float* As, __local float* Bs)
{
    const int lx = get_local_id(0);
    const int ly = get_local_id(1);
    float sum = 0.0f;
    for (unsigned int t = 0; t < tiles; ++t) {
        const int ac = t * BLOCKSIZE + lx;
        const int br = t * BLOCKSIZE + ly;
        As[ly * BLOCKSIZE + lx] = (row < rowsA && ac < colsA) ? a[row * colsA + ac] : 0.0f;
        Bs[ly * BLOCKSIZE + lx] = (br < rowsB && col < colsB) ? bScale * b[br * colsB + col] : 0.0f;
        barrier(CLK_LOCAL_MEM_FENCE);
        for (int k = 0; k < BLOCKSIZE; ++k)
            sum += As[ly * BLOCKSIZE + k] * Bs[k * BLOCKSIZE + lx];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    return sum;
}

// C_m = A x B for every matrix m; see the host for the block selection flags.
__kernel void KernelMAxMB(__global const float* A, __global const float* B, __global float* C,
                          __global const int* RowSizes, __global const int* ColSizes,
                          unsigned int rowsA, unsigned int colsA, unsigned int rowsB, unsigned int colsB,
                          unsigned int rowsC, unsigned int colsC, unsigned int blksOfrowsA, unsigned int blksOfcolsA,
                          unsigned int sampleSize, unsigned int transC, unsigned int solA, unsigned int solB)
{
    __local float As[BLOCKSIZE * BLOCKSIZE];
    __local float Bs[BLOCKSIZE * BLOCKSIZE];
    const int gy = get_group_id(1);
    const int m = gy / blksOfrowsA;
    const int s = m / sampleSize;
    const int row = (gy - m * blksOfrowsA) * BLOCKSIZE + get_local_id(1);
    const int col = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    __global const float* a = A + (size_t)(solA ? s : m) * rowsA * colsA;
    __global const float* b = B + (size_t)(solB ? s : m) * rowsB * colsB;
    __global float* c = C + (size_t)m * rowsC * colsC;
    const float sum = TiledProduct(a, b, row, col, rowsA, colsA, rowsB, colsB, blksOfcolsA, 1.0f, As, Bs);
    if (row < rowsC && col < colsC) {
        const float v = (col < ColSizes[s] && row < RowSizes[s]) ? sum : 0.0f;
        if (transC)
            c[col * rowsC + row] = v;
        else
            c[row * colsC + col] = v;
    }
}

__kernel void KernelMSetIdentity(__global float* A, unsigned int rowsA, unsigned int colsA, unsigned int blksOfrowsA)
{
    const int gy = get_group_id(1);
    const int m = gy / blksOfrowsA;
    const int row = (gy - m * blksOfrowsA) * BLOCKSIZE + get_local_id(1);
    const int col = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    if (row < rowsA && col < colsA)
        A[(size_t)m * rowsA * colsA + row * colsA + col] = row == col ? 1.0f : 0.0f;
}

__kernel void KernelSetZero(__global float* A)
{
    A[get_global_id(0)] = 0.0f;
}

__kernel void KernelMAT(__global const float* A, __global float* AT, __global const int* RowSizes,
                        __global const int* ColSizes, unsigned int rowsAT, unsigned int colsAT, unsigned int blksofrowsAT)
{
    const int gy = get_group_id(1);
    const int s = gy / blksofrowsAT;
    const int r = (gy - s * blksofrowsAT) * BLOCKSIZE + get_local_id(1);
    const int c = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    if (r >= rowsAT || c >= colsAT)
        return;
    const size_t block = (size_t)s * rowsAT * colsAT;
    AT[block + r * colsAT + c] = (r < ColSizes[s] && c < RowSizes[s]) ? A[block + c * rowsAT + r] : 0.0f;
}

__kernel void KernelMVASubMVB(__global const float* VecA, __global const float* VecB, __global float* VecC, unsigned int size)
{
    const size_t i = get_global_id(0);
    VecC[i] = VecA[i] - VecB[i];
}

__kernel void KernelComputeNorms(__global const float* A, __global float* norms, unsigned int size)
{
    const size_t s = get_global_id(0);
    float sum = 0.0f;
    for (unsigned int i = 0; i < size; ++i) {
        const float v = A[s * size + i];
        sum += v * v;
    }
    norms[s] = sqrt(sum);
}

__kernel void KernelModifyDs(__global const float* inDs, __global float* Ds, __global const float* effectiveTaskNorms,
                             __global const float* maxdampings, __global const float* chainlengths, __global const float* wmins,
                             __global const int* ColSizes, unsigned int cols, unsigned int noofdampings, unsigned int noofsolutions)
{
    const size_t i = get_global_id(0);
    const int x = i % cols;
    const int d = (i / cols) % noofdampings;
    const int s = i / (cols * noofdampings);
    if (x >= ColSizes[s])
        return;
    const float damping = d * (maxdampings[s] / noofdampings) * fmax(effectiveTaskNorms[s], TAVO_DAMPING_EPSILON * chainlengths[s]);
    const float wmin = wmins[s];
    float lambda;
    if (wmin >= damping)
        lambda = 0.0f;
    else if (wmin < 0.5f * damping)
        lambda = 0.5f * damping;
    else
        lambda = sqrt(wmin * (damping - wmin));
    const float w = inDs[(size_t)s * cols * cols + x * cols + x];
    const float q = w * w + lambda * lambda;
    Ds[(((size_t)s * noofdampings + d) * cols + x) * cols + x] = q > 0.0f ? w / q : w;
}

__kernel void KernelMDMAT(__global const float* D, __global const float* A, __global float* C, __global const int* RowSizes,
                          __global const int* ColSizes, unsigned int rowsD, unsigned int colsD, unsigned int rowsA,
                          unsigned int colsA, unsigned int rowsC, unsigned int colsC, unsigned int blksofrows, unsigned int noofdampings)
{
    const int gy = get_group_id(1);
    const int m = gy / blksofrows;
    const int s = m / noofdampings;
    const int r = (gy - m * blksofrows) * BLOCKSIZE + get_local_id(1);
    const int c = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    if (r >= rowsC || c >= colsC)
        return;
    float v = 0.0f;
    if (r < ColSizes[s] && c < RowSizes[s])
        v = D[(size_t)m * rowsD * colsD + r * colsD + r] * A[(size_t)s * rowsA * colsA + c * colsA + r];
    C[(size_t)m * rowsC * colsC + r * colsC + c] = v;
}

__kernel void KernelMVAPlusEqualsMVB(__global float* VecA, __global const float* VecB, __global const int* minindex,
                                     unsigned int size, unsigned int NoOfDampings)
{
    const size_t i = get_global_id(0);
    const int s = i / size;
    const int j = i - s * size;
    VecA[i] += VecB[((size_t)s * NoOfDampings + minindex[s]) * size + j];
}

// ---------------------------------------------------------------- forward kinematics

__kernel void KernelAddFullJPPastMotionsJV(__global const float* fullJP, __global const float* pastMotions, __global const float* JVs,
                                           __global const int* fullOffsets, __global const int* recOffsets,
                                           __global const unsigned int* jointTypes, __global const uchar* recruited,
                                           __global float* fullJPPastMotionsJV, unsigned int noofdampings, unsigned int noofjoints,
                                           unsigned int fullJPsize, unsigned int JPsize)
{
    const size_t i = get_global_id(0);
    const int j = i % noofjoints;
    const int k = (i / noofjoints) % noofdampings;
    const int s = i / (noofjoints * noofdampings);
    const int o = s * noofjoints + j;
    const int f = fullOffsets[o];
    const unsigned int type = jointTypes[o];
    // Empty joint slots and joints without values write nothing (a joint without values
    // shares its offset with the next joint).
    if (f < 0 || (type != 1 && type != 2))
        return;
    __global const float* full = fullJP + (size_t)s * fullJPsize + f;
    __global float* out = fullJPPastMotionsJV + ((size_t)s * noofdampings + k) * fullJPsize + f;
    const int count = type == 2 ? 6 : 3;
    const int r = recOffsets[o];
    if (recruited[o] && r >= 0) {
        __global const float* jv = JVs + ((size_t)s * noofdampings + k) * JPsize + r;
        __global const float* pm = pastMotions + (size_t)s * JPsize + r;
        const float3 e = (float3)(full[0] + jv[0] + pm[0], full[1] + jv[1] + pm[1], full[2] + jv[2] + pm[2]);
        float4 q = ToQuat(e);
        if (q.w < 0.0f)
            q = -q;
        const float3 v = QuatToVec(q);
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        if (type == 2)
            for (int t = 3; t < 6; ++t)
                out[t] = full[t] + jv[t] + pm[t];
        return;
    }
    for (int t = 0; t < count; ++t)
        out[t] = full[t];
}

// Local transforms. A joint without a constraint (type 0) keeps the fixed local matrix the
// host put in its orient slot.
__kernel void KernelJPsToLTs(__global const float* JPs, __global const int* fullOffsets, __global const unsigned int* din_jointtypes,
                             __global const float* din_lars, __global const float* din_orients, __global const float* din_centers,
                             __global const float* din_scales, __global float* d_LTs, unsigned int fullJPsize,
                             unsigned int NoOfDampings, unsigned int NoOfJoints)
{
    const size_t i = get_global_id(0);
    const int j = i % NoOfJoints;
    const int k = (i / NoOfJoints) % NoOfDampings;
    const int s = i / (NoOfJoints * NoOfDampings);
    const int o = s * NoOfJoints + j;
    const int f = fullOffsets[o];
    if (f < 0)
        return;
    const unsigned int type = din_jointtypes[o];
    __global float* lt = d_LTs + i * 16;
    if (type == 0) {
        for (int t = 0; t < 16; ++t)
            lt[t] = din_orients[o * 16 + t];
        return;
    }
    if (type != 1 && type != 2)
        return;
    __global const float* a = JPs + ((size_t)s * NoOfDampings + k) * fullJPsize + f;
    float axes[9];
    for (int t = 0; t < 9; ++t)
        axes[t] = din_lars[o * 9 + t];
    float4 q = ToQuat((float3)(a[0], a[1], a[2]));
    if (q.w < 0.0f)
        q = -q;
    q = Q3x3Mult2(q, axes);
    float orient[16], rot[16], m[16];
    Load16(din_orients + o * 16, orient);
    QTo4x4(q, rot);
    Mat4x4Mult(orient, rot, m);
    const float scale[3] = {din_scales[o * 3], din_scales[o * 3 + 1], din_scales[o * 3 + 2]};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] *= scale[r];
    if (type == 1) {
        MultMatCenter(m, (float3)(din_centers[o * 3], din_centers[o * 3 + 1], din_centers[o * 3 + 2]));
    } else {
        const float3 t = VecMult3x32((float3)(a[3], a[4], a[5]), axes);
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
        m[15] = 1.0f;
    }
    for (int t = 0; t < 16; ++t)
        lt[t] = m[t];
}

// World transforms down every leaf chain, starting from the layer's parent world matrix
// (the transform of the skeleton's place in the scene).
__kernel void KernelLTsToGTs(__global const int* din_leafIDs, __global const int* din_leafpathstarts, __global const int* din_leafpathsizes,
                             __global const int* din_leafpaths, __global const float* d_LTs, __global float* d_GTs,
                             unsigned int noofleafs, unsigned int NoOfDampings, unsigned int NoOfJoints,
                             __global const float* din_parentWorlds)
{
    const size_t i = get_global_id(0);
    const int l = i % noofleafs;
    const int k = (i / noofleafs) % NoOfDampings;
    const int s = i / (noofleafs * NoOfDampings);
    const int slot = s * noofleafs + l;
    if (din_leafIDs[slot] < 0)
        return;
    const size_t base = ((size_t)s * NoOfDampings + k) * NoOfJoints;
    float t[16], lt[16], next[16];
    Load16(din_parentWorlds + (size_t)s * 16, t);
    const int start = din_leafpathstarts[slot];
    const int size = din_leafpathsizes[slot];
    for (int n = 0; n < size; ++n) {
        const int p = din_leafpaths[start + n];
        Load16(d_LTs + (base + p) * 16, lt);
        Mat4x4Mult(lt, t, next);
        for (int e = 0; e < 16; ++e) {
            t[e] = next[e];
            d_GTs[(base + p) * 16 + e] = next[e];
        }
    }
}

__kernel void KernelEffErrors(__global const float* d_GTs, __global const float* eff2Node, __global const float* Teffgoals,
                              __global const float* Oeffgoals, __global const float* effweights, __global const int* efftype,
                              __global const int* effnodeid, __global float* errors, __global float* transErrors,
                              __global float* rotErrors, unsigned int NoOfEffectors, unsigned int NoOfDampings, unsigned int NoOfJoints)
{
    const size_t i = get_global_id(0);
    const int e = i % NoOfEffectors;
    const int k = (i / NoOfEffectors) % NoOfDampings;
    const int s = i / (NoOfEffectors * NoOfDampings);
    const int o = s * NoOfEffectors + e;
    const int type = efftype[o];
    const int joint = effnodeid[o];
    float te = 0.0f, re = 0.0f;
    if (joint >= 0 && (type == 0 || type == 1)) {
        float w[16];
        Load16(d_GTs + (((size_t)s * NoOfDampings + k) * NoOfJoints + joint) * 16, w);
        if (type == 0) {
            const float3 p = Mult4x4WitVec(w, (float3)(eff2Node[o * 3], eff2Node[o * 3 + 1], eff2Node[o * 3 + 2]));
            const float3 d = (float3)(Teffgoals[o * 3], Teffgoals[o * 3 + 1], Teffgoals[o * 3 + 2]) - p;
            te = effweights[o] * dot(d, d);
        } else {
            float g[9], m[9];
            for (int t = 0; t < 9; ++t)
                g[t] = Oeffgoals[o * 9 + t];
            Rot4x4TMult3x3(w, g, m);
            const float a = length(QuatToVec(Mat3x3ToQ(m)));
            re = effweights[o] * a * a;
        }
    }
    errors[i] = te + re;
    transErrors[i] = te;
    rotErrors[i] = re;
}

// ---------------------------------------------------------------- null space and candidates

__kernel void KernelPrepProjDeltaMats(__global const float* Ds, __global const float* inUs, __global const int* minindex,
                                      __global float* outUs, __global float* outUTs, unsigned int blksofrows,
                                      unsigned int noofdampings, unsigned int wrows, unsigned int rows, unsigned int cols)
{
    const int gy = get_group_id(1);
    const int s = gy / blksofrows;
    const int y = (gy - s * blksofrows) * BLOCKSIZE + get_local_id(1);
    const int x = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    if (y >= rows || x >= cols)
        return;
    const int c = minindex[s];
    const size_t block = (size_t)s * rows * cols;
    const float d = Ds[((size_t)s * noofdampings + c) * wrows * wrows + x * wrows + x];
    const float v = d == 0.0f ? 0.0f : inUs[block + y * cols + x];
    outUs[block + y * cols + x] = v;
    outUTs[block + x * rows + y] = v;
}

__kernel void KernelUpdateNullProj(__global const float* A, __global const float* B, __global float* C, __global const int* RowSizes,
                                   __global const int* ColSizes, unsigned int rowsA, unsigned int colsA, unsigned int blksOfrowsA,
                                   unsigned int blksOfcolsA)
{
    __local float As[BLOCKSIZE * BLOCKSIZE];
    __local float Bs[BLOCKSIZE * BLOCKSIZE];
    const int gy = get_group_id(1);
    const int s = gy / blksOfrowsA;
    const int row = (gy - s * blksOfrowsA) * BLOCKSIZE + get_local_id(1);
    const int col = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    __global const float* a = A + (size_t)s * rowsA * colsA;
    __global const float* b = B + (size_t)s * colsA * rowsA;
    const float sum = TiledProduct(a, b, row, col, rowsA, colsA, colsA, rowsA, blksOfcolsA, 1.0f, As, Bs);
    if (row < rowsA && col < rowsA && col < ColSizes[s] && row < RowSizes[s])
        C[(size_t)s * rowsA * rowsA + row * rowsA + col] -= sum;
}

__kernel void KernelComputeGainMIs(__global const float* A, __global const float* B, __global float* C, __global const uchar* useref,
                                   __global const int* RowSizes, __global const int* ColSizes, __global const float* gains,
                                   unsigned int rowsA, unsigned int colsA, unsigned int rowsB, unsigned int colsB,
                                   unsigned int rowsC, unsigned int colsC, unsigned int blksOfrowsA, unsigned int blksOfcolsA,
                                   unsigned int sampleSize)
{
    __local float As[BLOCKSIZE * BLOCKSIZE];
    __local float Bs[BLOCKSIZE * BLOCKSIZE];
    const int gy = get_group_id(1);
    const int m = gy / blksOfrowsA;
    const int s = m / sampleSize;
    const int g = m - s * sampleSize;
    // The whole work-group belongs to one layer, so leaving here skips no barrier of another item.
    if (!useref[s])
        return;
    const int row = (gy - m * blksOfrowsA) * BLOCKSIZE + get_local_id(1);
    const int col = get_group_id(0) * BLOCKSIZE + get_local_id(0);
    __global const float* a = A + (size_t)s * rowsA * colsA;
    __global const float* b = B + (size_t)s * rowsB * colsB;
    const float sum = TiledProduct(a, b, row, col, rowsA, colsA, rowsB, colsB, blksOfcolsA, gains[g], As, Bs);
    if (row < rowsC && col < colsC)
        C[(size_t)m * rowsC * colsC + row * colsC + col] = (col < ColSizes[s] && row < RowSizes[s]) ? sum : 0.0f;
}

__kernel void KernelComputeTsJVs(__global const float* d_pastMotions, __global const float* d_ts, __global float* d_JVs,
                                 unsigned int rows, unsigned int NoOfTimeSteps, unsigned int NoOfSolutions)
{
    const size_t i = get_global_id(0);
    const int j = i % rows;
    const int t = (i / rows) % NoOfTimeSteps;
    const int s = i / (rows * NoOfTimeSteps);
    d_JVs[i] = d_pastMotions[(size_t)s * rows + j] * d_ts[t];
}

__kernel void KernelCopyminJVtoPM(__global const float* JVs, __global const int* minindex, __global float* pastMotions,
                                  unsigned int size, unsigned int NoOfTimeSteps, unsigned int NoOfSolutions)
{
    const size_t i = get_global_id(0);
    const int s = i / size;
    const int j = i - s * size;
    pastMotions[i] = JVs[((size_t)s * NoOfTimeSteps + minindex[s]) * size + j];
}

// ---------------------------------------------------------------- Jacobian and task

__kernel void KernelComputeJacobianAndTask(__global float* d_Jacobians, __global float* d_Tasks, __global const float* din_lars,
                                           __global const float* din_orients, __global const float* din_eff2Node,
                                           __global const float* d_LTs, __global const float* d_GTs,
                                           __global const int* din_dofRecOffsets, __global const int* din_efflocinjacob,
                                           __global const int* din_effnodeid, __global const int* din_effctrlnodeids,
                                           __global const int* din_efftype, __global const unsigned int* din_jointtypes,
                                           __global const float* din_Teffgoals, __global const float* din_Oeffgoals,
                                           __global const uchar* din_priEffMask, __global float* dout_residuals,
                                           unsigned int maxnoofctrlnodes, unsigned int NoOfEffectors, unsigned int NoOfJoints,
                                           unsigned int jrows, unsigned int jcols, unsigned int trows, unsigned int tcols)
{
    const size_t i = get_global_id(0);
    const int e = i % NoOfEffectors;
    const int s = i / NoOfEffectors;
    const int o = s * NoOfEffectors + e;
    dout_residuals[o] = 0.0f;
    const int type = din_efftype[o];
    const int node = din_effnodeid[o];
    if (!din_priEffMask[o] || node < 0 || (type != 0 && type != 1))
        return;
    float w[16];
    Load16(d_GTs + ((size_t)s * NoOfJoints + node) * 16, w);
    const float3 p = Mult4x4WitVec2(w, (float3)(din_eff2Node[o * 3], din_eff2Node[o * 3 + 1], din_eff2Node[o * 3 + 2]));
    const int c = din_efflocinjacob[o];
    __global float* jac = d_Jacobians + (size_t)s * jrows * jcols;
    __global float* task = d_Tasks + (size_t)s * trows * tcols;

    float3 taskValue;
    if (type == 0) {
        taskValue = (float3)(din_Teffgoals[o * 3], din_Teffgoals[o * 3 + 1], din_Teffgoals[o * 3 + 2]) - p;
    } else {
        float g[9], m[9];
        for (int t = 0; t < 9; ++t)
            g[t] = din_Oeffgoals[o * 9 + t];
        Rot4x4TMult3x3(w, g, m);
        taskValue = QuatToVec(Mat3x3ToQ(m));
    }

    for (unsigned int n = 0; n < maxnoofctrlnodes; ++n) {
        const int j = din_effctrlnodeids[(size_t)o * maxnoofctrlnodes + n];
        if (j < 0)
            continue;
        const int oj = s * NoOfJoints + j;
        const int r = din_dofRecOffsets[oj];
        const unsigned int jtype = din_jointtypes[oj];
        if (r < 0 || (jtype != 1 && jtype != 2))
            continue;
        float g[16], l[16], orient[16];
        Load16(d_GTs + (size_t)oj * 16, g);
        Load16(d_LTs + (size_t)oj * 16, l);
        Load16(din_orients + (size_t)oj * 16, orient);
        float axes[9], axesT[9], r3[9], l3[9], o3[9], o3T[9], tmp[9], tmp2[9];
        for (int t = 0; t < 9; ++t)
            axes[t] = din_lars[oj * 9 + t];
        Transpose9(axes, axesT);
        Upper3x3(g, r3);
        Upper3x3(l, l3);
        Upper3x3(orient, o3);
        Transpose9(o3, o3T);

        // The joint's constraint rotation vector: its local rotation (scale taken off the
        // rows) in front of the orient matrix, taken back through the constraint axes.
        float rot[9];
        for (int rr = 0; rr < 3; ++rr) {
            const float len = length((float3)(l3[rr * 3], l3[rr * 3 + 1], l3[rr * 3 + 2]));
            for (int cc = 0; cc < 3; ++cc)
                rot[rr * 3 + cc] = len > 0.0f ? l3[rr * 3 + cc] / len : l3[rr * 3 + cc];
        }
        Mat3x3Mult(o3T, rot, tmp);
        float4 q = Q3x3Mult2(Mat3x3ToQ(tmp), axesT);
        if (q.w < 0.0f)
            q = -q;
        const float3 k = QuatToVec(q);

        // Constraint axes in world coordinates before the joint's own rotation: A x L^T x R.
        float l3T[9], frame[9];
        Transpose9(l3, l3T);
        Mat3x3Mult(axes, l3T, tmp);
        Mat3x3Mult(tmp, r3, frame);

        float block[9];
        if (type == 0) {
            // The effector point seen from the joint, in the constraint frame: (p - t) x R^T x O x A^T.
            float r3T[9];
            Transpose9(r3, r3T);
            Mat3x3Mult(r3T, o3, tmp);
            Mat3x3Mult(tmp, axesT, tmp2);
            const float3 u = VecMult3x32(p - (float3)(g[12], g[13], g[14]), tmp2);
            float jpe[12], jek[12];
            GetJpe(k, u, jpe);
            GetJek(k, jek);
            Mat34x43Mult(jpe, jek, block);
        } else {
            const float a = length(k);
            const float gamma = a < EPSILON ? 2.0f : a * cos(a * 0.5f) / sin(a * 0.5f);
            const float eta = a < EPSILON ? 0.0f : (gamma - 2.0f) / (a * a);
            const float kv[3] = {k.x, k.y, k.z};
            const float nk[9] = {0.0f, k.z, -k.y, -k.z, 0.0f, k.x, k.y, -k.x, 0.0f};
            float x[9];
            for (int rr = 0; rr < 3; ++rr)
                for (int cc = 0; cc < 3; ++cc)
                    x[rr * 3 + cc] = (rr == cc ? gamma : 0.0f) + nk[rr * 3 + cc] - eta * kv[rr] * kv[cc];
            DirectLSI(x, block);
            for (int t = 0; t < 9; ++t)
                block[t] *= 2.0f;
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                float sum = 0.0f;
                for (int qq = 0; qq < 3; ++qq)
                    sum += frame[qq * 3 + b] * block[qq * 3 + a];
                jac[(r + a) * jcols + c + b] = sum;
            }
        if (type == 0 && jtype == 2)
            for (int qq = 0; qq < 3; ++qq)
                for (int b = 0; b < 3; ++b)
                    jac[(r + 3 + qq) * jcols + c + b] = frame[qq * 3 + b];
        task[(c + 0) * tcols] = taskValue.x;
        task[(c + 1) * tcols] = taskValue.y;
        task[(c + 2) * tcols] = taskValue.z;
        dout_residuals[o] = length(taskValue);
    }
}

__kernel void KernelComputeResizeFactors(__global const float* dout_residuals, __global float* din_minResizeFactors,
                                         __global const float* din_ChainLengths, unsigned int MaxNoOfEffectors)
{
    const size_t s = get_global_id(0);
    const float threshold = din_ChainLengths[s] * 0.14f;
    float f = 1.0f;
    for (unsigned int e = 0; e < MaxNoOfEffectors; ++e) {
        const float residual = dout_residuals[s * MaxNoOfEffectors + e];
        f = fmin(f, residual > threshold ? threshold / residual : 0.7f);
    }
    din_minResizeFactors[s] = f;
}

__kernel void KernelWeightJacobianAndTask(__global const float* dout_residuals, __global const float* din_effweights,
                                          __global const float* din_minResizeFactors, __global float* d_Jacobians,
                                          __global float* d_Tasks, __global const uchar* din_priEffMask,
                                          __global const int* din_efflocinjacob, unsigned int NoOfEffectors, unsigned int jrows,
                                          unsigned int jcols, unsigned int trows, unsigned int tcols)
{
    const size_t i = get_global_id(0);
    const int s = i / NoOfEffectors;
    if (!din_priEffMask[i])
        return;
    const float w = sqrt(din_effweights[i]);
    float f = din_minResizeFactors[s];
    if (f == 0.0f)
        f = 1.0f;
    const int c = din_efflocinjacob[i];
    __global float* task = d_Tasks + (size_t)s * trows * tcols;
    __global float* jac = d_Jacobians + (size_t)s * jrows * jcols;
    for (int t = 0; t < 3; ++t)
        task[(c + t) * tcols] *= w * f;
    for (unsigned int r = 0; r < jrows; ++r)
        for (int t = 0; t < 3; ++t)
            jac[r * jcols + c + t] *= w;
}
