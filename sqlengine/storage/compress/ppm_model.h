// The context model of the PPM compressor: PPMd variant G, prediction by
// partial matching with information inheritance, secondary escape
// estimation and binary-context probabilities. The encoder and the decoder
// run the same model; each coded symbol updates it identically on both
// sides, which is what keeps them in step.
//
// Layout in the allocator's memory (all values little-endian, references
// are 32-bit offsets into the memory block, 0 = none):
//
//   context, 12 bytes (one unit):
//     OFFSET  SIZE  DESCRIPTION
//     0       2     number of symbols (0 only for the start's placeholder)
//     2       2     frequency sum (symbols plus escape)
//     4       4     reference to the symbol list
//     8       4     reference to the suffix (the context one order shorter)
//   A context of one symbol (a binary context) holds that symbol's state in
//   bytes 2..7 instead of the sum and the list reference.
//
//   unit held for a context not yet made, 12 bytes:
//     0       2     0xFFFF (kWaitingMark)
//     4       4     the place in the text its state waits on
//
//   symbol state, 6 bytes, two to a unit in a symbol list:
//     0  1  symbol
//     1  1  frequency
//     2  4  reference to the successor (the context one order longer, or
//           of the same order in a context of the maximum order); while
//           that context has not been made, the unit held for it (below the
//           maximum order) or, at the maximum order, the place in the text
//           itself: a reference at or above the end of the memory block
//           (text_base_ + position); 0 for none yet
//
// The text is every byte coded since the model started, kept beside the
// memory block: its bytes take none of the model's memory. It makes the
// model restart only when a place in it would no longer fit a 32-bit
// reference, some 3.7 GB after the start.
//
// A state of a context below the maximum order that waits on a place holds
// one unit all the same: the published coder takes the unit of the context
// to come when the state gets its place, and the context, once made, lives
// in that unit; a state that rescaling drops gives its unit back. States of
// the maximum order wait without a unit. The units held this way decide,
// with the rest, where memory runs out and the model restarts: counted
// without them, the model restarts hundreds of kilobytes later than the
// published coder on text that fills its memory.
//
// Invariants between symbols:
//   1. every symbol of a non-empty context is also in its suffix, except
//      that a context of the maximum order may lose rare symbols when it is
//      rescaled (it has no longer context that could miss them);
//   2. the only context without symbols is the start's placeholder of the
//      maximum order, until the first update fills it;
//   3. a symbol list is sorted by falling frequency except right after an
//      increment, which moves the symbol at most one place up;
//   4. order_fall_ is the maximum order minus the order of max_context_.
//
// When an allocation fails during an update the whole model (allocator,
// context tree, tables, escape mask) starts afresh; nothing is written to
// the stream for it, and the range coder goes on. The first model of a call
// runs one unit short of the memory, as the published coder's does; the
// models it restarts with have all of it.
//
// Thread safety: none. A model belongs to one compression call.
#ifndef MIROL_SQLENGINE_STORAGE_PPM_MODEL_H
#define MIROL_SQLENGINE_STORAGE_PPM_MODEL_H

#include <array>
#include <cstdint>
#include <vector>

#include "sqlengine/storage/compress/ppm_range_coder.h"
#include "sqlengine/storage/compress/ppm_sub_allocator.h"

class TPpmModel {
 public:
  static constexpr int kMinOrder = 2;
  static constexpr int kMaxOrder = 16;
  // The symbol that ends a stream: it matches no byte, so it escapes down
  // through every context.
  static constexpr int kEndSymbol = -1;

  // `allocator` must have been started and must outlive the model. REQUIRES:
  // kMinOrder <= max_order <= kMaxOrder.
  TPpmModel(TPpmSubAllocator& allocator, int max_order);
  TPpmModel(const TPpmModel&) = delete;
  TPpmModel& operator=(const TPpmModel&) = delete;

  // Codes one byte (0..255) or kEndSymbol. After kEndSymbol the model is
  // spent: the caller flushes the coder.
  void EncodeSymbol(int symbol, TPpmRangeEncoder& coder);
  // Decodes one byte, or kEndSymbol at the end of the stream.
  int DecodeSymbol(TPpmRangeDecoder& coder);

  // How often the model ran out of memory and started afresh.
  std::uint32_t RestartCount() const { return restart_count_; }

 private:
  // Secondary escape estimation: an adaptive escape frequency for contexts
  // coded with some of their symbols masked.
  struct TSeeContext {
    std::uint16_t summ;  // scaled sum of escape frequencies
    std::uint8_t shift;  // scale of summ
    std::uint8_t count;  // updates left before the scale grows
  };
  struct TState {
    std::uint8_t symbol;
    std::uint8_t freq;
    std::uint32_t successor;
  };

  void StartModel();
  bool IsContext(std::uint32_t ref) const {
    return ref != 0 && ref < text_base_ && NumStats(ref) != kWaitingMark;
  }
  // The byte at a place in the text.
  std::uint8_t TextByte(std::uint32_t ref) const;
  // The state of `symbol` in `ctx`, which holds it.
  std::uint32_t FindState(std::uint32_t ctx, std::uint8_t symbol) const;
  void ClearMask();
  void SkipEmptyContexts();
  void AfterSymbolFound();
  void UpdateModel();
  bool TryUpdateModel();
  std::uint32_t UpdateSuffix(const TState& fs);
  bool AddSymbol(std::uint32_t pc, int order, const TState& fs, unsigned ns, unsigned s0,
                 std::uint32_t successor);
  // The number of suffixes below `ctx`: its order. Coding counts orders as
  // it goes; this checks the count.
  int ContextOrder(std::uint32_t ctx) const;
  // The successor of a new state of a context of `order` that waits on
  // `place`: below the maximum order the unit of its context to come,
  // holding the place; the place itself at the maximum order. 0 when memory
  // is exhausted.
  std::uint32_t WaitingSuccessor(int order, std::uint32_t place);
  bool IsReservedUnit(std::uint32_t ref) const {
    return ref != 0 && ref < text_base_ && NumStats(ref) == kWaitingMark;
  }
  // The place in the text that a waiting successor stands for.
  std::uint32_t Place(std::uint32_t ref) const { return IsReservedUnit(ref) ? Load32(ref + 4) : ref; }
  std::uint32_t CreateSuccessors(bool skip, std::uint32_t suffix_state);
  void Rescale();
  void Update1(std::uint32_t state);
  void Update2(std::uint32_t state);
  std::uint16_t& BinSummFor(std::uint32_t state);
  TSeeContext& MakeEscFreq2(int unmasked);
  static std::uint32_t SeeMean(TSeeContext& see);
  static void SeeUpdate(TSeeContext& see);

  void EncodeBinSymbol(int symbol);
  void EncodeSymbol1(int symbol);
  void EncodeSymbol2(int symbol);
  void DecodeBinSymbol(TPpmRangeDecoder& coder);
  void DecodeSymbol1(TPpmRangeDecoder& coder);
  void DecodeSymbol2(TPpmRangeDecoder& coder);

  // Field access in the allocator's memory.
  std::uint16_t Load16(std::uint32_t ref) const {
    return static_cast<std::uint16_t>(base_[ref] | (base_[ref + 1] << 8));
  }
  void Store16(std::uint32_t ref, unsigned value) {
    base_[ref] = static_cast<std::uint8_t>(value);
    base_[ref + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  std::uint32_t Load32(std::uint32_t ref) const {
    return base_[ref] | (base_[ref + 1] << 8) | (base_[ref + 2] << 16) |
           (static_cast<std::uint32_t>(base_[ref + 3]) << 24);
  }
  void Store32(std::uint32_t ref, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) base_[ref + k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
  unsigned NumStats(std::uint32_t ctx) const { return Load16(ctx); }
  void SetNumStats(std::uint32_t ctx, unsigned n) { Store16(ctx, n); }
  unsigned SummFreq(std::uint32_t ctx) const { return Load16(ctx + 2); }
  void SetSummFreq(std::uint32_t ctx, unsigned n) { Store16(ctx + 2, n); }
  std::uint32_t Stats(std::uint32_t ctx) const { return Load32(ctx + 4); }
  void SetStats(std::uint32_t ctx, std::uint32_t ref) { Store32(ctx + 4, ref); }
  std::uint32_t Suffix(std::uint32_t ctx) const { return Load32(ctx + 8); }
  void SetSuffix(std::uint32_t ctx, std::uint32_t ref) { Store32(ctx + 8, ref); }
  static std::uint32_t OneState(std::uint32_t ctx) { return ctx + 2; }

  std::uint8_t Symbol(std::uint32_t state) const { return base_[state]; }
  std::uint8_t& Freq(std::uint32_t state) { return base_[state + 1]; }
  std::uint32_t Successor(std::uint32_t state) const { return Load32(state + 2); }
  void SetSuccessor(std::uint32_t state, std::uint32_t ref) { Store32(state + 2, ref); }
  TState LoadState(std::uint32_t state) const {
    return {base_[state], base_[state + 1], Successor(state)};
  }
  void StoreState(std::uint32_t state, const TState& value) {
    base_[state] = value.symbol;
    base_[state + 1] = value.freq;
    SetSuccessor(state, value.successor);
  }
  void SwapStates(std::uint32_t a, std::uint32_t b) {
    const TState tmp = LoadState(a);
    StoreState(a, LoadState(b));
    StoreState(b, tmp);
  }

  // Constant after construction.
  TPpmSubAllocator& allocator_;
  std::uint8_t* const base_;  // allocator_.Base()
  // References from here up are places in the text: above every context.
  const std::uint32_t text_base_;
  static constexpr std::uint32_t kMaxTextRef = 0xFFFFFFF0u;
  // Symbol count of a unit held for a context not yet made.
  static constexpr unsigned kWaitingMark = 0xFFFF;
  const int max_order_;

  // Model state, set afresh by StartModel.
  std::uint32_t min_context_ = 0;  // context being coded in
  std::uint32_t max_context_ = 0;  // context coding started from
  std::uint32_t found_state_ = 0;  // state of the symbol just coded, 0 after an escape
  int order_fall_ = 0;             // see invariant 4; grows with each escape
  int init_esc_ = 0;               // escape estimate left by the last binary escape
  unsigned num_masked_ = 0;        // symbols masked in the context escaped last
  std::uint8_t prev_success_ = 0;  // 1 when the last symbol was coded with good odds
  std::uint8_t esc_count_ = 1;     // mark of the current symbol's masked symbols
  std::array<std::uint8_t, 256> char_mask_{};  // esc_count_ where masked
  std::array<std::array<std::uint16_t, 16>, 128> bin_summ_{};  // binary-context odds
  std::array<std::array<TSeeContext, 8>, 43> see2_cont_{};
  TSeeContext dummy_see2_cont_{0, 7, 0};  // for contexts with all 256 symbols; never reset
  std::vector<std::uint8_t> history_;     // the text: bytes coded since the model started

  TPpmSubRange sub_range_;  // interval of the last coding step
  std::uint32_t restart_count_ = 0;
};

#endif  // MIROL_SQLENGINE_STORAGE_PPM_MODEL_H
