// Generates transcript corpora shaped like the agents' real files, for the parse benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ambrel::bench {

// Claude Code lines: prompts, assistant messages split over several lines with one message id,
// tool results of several KB. Stops once about `target_bytes` are generated.
std::vector<std::string> claude_corpus(std::size_t target_bytes, unsigned seed);

// Codex rollout lines: session meta, turn contexts, reasoning with encrypted content, function
// calls and their output, token counts with totals and rate limits, task events.
std::vector<std::string> codex_corpus(std::size_t target_bytes, unsigned seed);

}  // namespace ambrel::bench
