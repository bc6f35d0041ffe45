#pragma once
// The retargeting algorithms' view of the live scene graph: every read goes to the node's attribute
// (lazily evaluated), every write is an ordinary attribute write, so a rotation written is seen by
// the next world-transform read below it. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

namespace TAVO::SG {
class SGBaseNode;
class SceneGraph;
}

namespace TAVO::Retarget {

class SceneJoints final : public RetargetJoints {
public:
    explicit SceneJoints(SG::SceneGraph& graph) : Graph(graph) {}

    bool Exists(const std::string& uuid) const override;
    bool IsJoint(const std::string& uuid) const override;
    std::string Parent(const std::string& uuid) const override;
    std::vector<std::string> Children(const std::string& uuid) const override;
    bool Visible(const std::string& uuid) const override;
    std::string Skeleton(const std::string& joint) const override;
    std::string Root(const std::string& skeleton) const override;
    std::string Name(const std::string& uuid) const override;
    double PathLength(const std::string& a, const std::string& b) const override;
    void Refresh(const std::string& uuid) override;
    Math::Mat4x4 World(const std::string& uuid) const override;
    Math::Mat4x4 Local(const std::string& uuid) const override;
    Math::Quaternion Rotation(const std::string& joint) const override;
    void SetRotation(const std::string& joint, const Math::Quaternion& rotation) override;
    void SetTranslation(const std::string& joint, const Math::Vec3& translation) override;
    int AnatomicalType(const std::string& joint) const override;
    void SetAnatomicalType(const std::string& joint, int type) override;
    void SetRecruitmentLevel(const std::string& joint, int level) override;
    IKSolver::RefPostures RestPostures() const override;
    std::size_t NodeCount() const override;
    std::string CreateTemporaryEffector(const std::string& joint, const Math::Vec3& goal) override;
    void SolveIKOnce() override;
    void DeleteTemporaryEffector(const std::string& effector) override;

private:
    SG::SGBaseNode* Node(const std::string& uuid) const;

    SG::SceneGraph& Graph;
};

} // namespace TAVO::Retarget
