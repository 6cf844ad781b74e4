// Generates transcript corpora shaped like the agents' real files, for the parse benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ambrel::bench {

// Claude Code lines: prompts, assistant messages streamed as a line per content block under one message id
// (thinking, text, tool calls with their inputs), tool results of log-normal size (shell output, file contents,
// edits with their diffs and original files, base64 pictures, sub-agent reports), now and then a system or
// summary line. With `sidechain`, the lines of a sub-agent's session. Stops once about `target_bytes` are
// generated.
std::vector<std::string> claude_corpus(std::size_t target_bytes, unsigned seed, bool sidechain = false);

// Codex rollout lines: session meta, turn contexts, reasoning with encrypted content, function calls (shell
// commands, patches) and their log-normal output, token counts with totals and rate limits (some repeated, some
// without info), task events.
std::vector<std::string> codex_corpus(std::size_t target_bytes, unsigned seed);

}  // namespace ambrel::bench
