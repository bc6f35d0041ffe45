#include "SceneGraphFixture.h"

#include "core/Globals.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include "tests/support/EmptyGraph.h"

namespace TAVO::Testing {

using namespace SG;

CountingNode::CountingNode(double offset, DirtyPolicy outPolicy)
    : SGBaseNode(nullptr)
    , Offset(offset)
{
    AddDoubleAttribute("In", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("Out", Output, outPolicy, true, 0.0);
}

void CountingNode::ReadInputs()
{
    ++Updates;
    Read = In()->GetValue();
}

void CountingNode::WriteOutputs()
{
    Out()->SetValue(Result);
}

LogCapture::LogCapture()
    : Previous(spdlog::default_logger())
{
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    Sink = sink;
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture()
{
    spdlog::set_default_logger(Previous);
}

std::vector<std::string> LogCapture::Lines() const
{
    auto sink = std::static_pointer_cast<spdlog::sinks::ringbuffer_sink_mt>(Sink);
    std::vector<std::string> lines;
    for (const auto& message : sink->last_raw())
        lines.emplace_back(message.payload.begin(), message.payload.end());
    return lines;
}

bool LogCapture::Contains(const std::string& line) const
{
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void SceneGraphTest::SetUp()
{
    Graph = TAVO::Testing::ResetToEmptyGraph();
    Graph->InitStorePoints();
}

void SceneGraphTest::TearDown()
{
    TAVO::Testing::ResetToEmptyGraph();
}

CountingNode* SceneGraphTest::AddCountingNode(double offset, DirtyPolicy outPolicy)
{
    auto* node = new CountingNode(offset, outPolicy);
    Graph->AddNode(node);
    return node;
}

bool SceneGraphTest::Link(SGBaseAttribute* source, SGBaseAttribute* destination)
{
    return Graph->Connect(source->GetUUIDString(), destination->GetUUIDString(), false);
}

} // namespace TAVO::Testing
