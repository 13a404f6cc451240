#include "fix/apply.h"

#include <algorithm>

namespace fix {
namespace {

// Bytes free to be handed on are held until there are this many.
constexpr std::uint64_t Piece = std::uint64_t{64} << 10;

}  // namespace

void Applier::Drop() {
  if (dropped.empty()) return;
  out.Changed(dropped, {});
  dropped = {};
}

void Applier::SameTo(std::uint64_t offset) {
  Drop();
  std::size_t n = Take(offset);
  if (n > 0) out.Same({pending.data() + used - n, n});
}

void Applier::Apply(const check::Edit& edit) {
  SameTo(edit.begin);
  std::size_t n = Take(edit.end);  // SameTo dropped what goes
  out.Changed({pending.data() + used - n, n}, edit.text);
}

void Applier::Through(std::uint64_t offset) {
  if (offset >= at + Piece) SameTo(offset);
}

void Applier::Finish() { SameTo(at + (pending.size() - used)); }

void Applier::Bytes(std::string_view bytes) {
  // What was handed on goes once it is most of what is held: each byte is
  // moved a few times at most.
  if (used > 0 && used >= pending.size() / 2) {
    pending.erase(0, used);
    used = 0;
  }
  pending.append(bytes);
}

std::size_t Applier::Take(std::uint64_t offset) {
  auto n = static_cast<std::size_t>(std::min<std::uint64_t>(offset - at, pending.size() - used));
  used += n;
  at += n;
  return n;
}

}  // namespace fix
