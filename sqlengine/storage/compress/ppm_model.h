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
//     0       2     number of symbols (0 for a placeholder, below)
//     2       2     frequency sum (symbols plus escape)
//     4       4     reference to the symbol list
//     8       4     reference to the suffix (the context one order shorter)
//   A context of one symbol (a binary context) holds that symbol's state in
//   bytes 2..7 instead of the sum and the list reference.
//
//   placeholder, 12 bytes (one unit): a context not made yet, standing for
//   one place in the text:
//     0       2     0
//     2       6     a state: the symbol coded at that place and the
//                   placeholder of the place after it (once that symbol is
//                   coded); its frequency is set when contexts are made
//                   from it
//   The placeholders are the model's record of the text: there is no other
//   copy of the bytes coded. A placeholder reached at the maximum order
//   becomes the context itself, in its own unit.
//
//   symbol state, 6 bytes, two to a unit in a symbol list:
//     0  1  symbol
//     1  1  frequency
//     2  4  reference to the successor: the context one order longer (of
//           the same order in a context of the maximum order), or a
//           placeholder while that context is not made; 0 for none yet
//
// Every unit the model takes decides, with the rest, where memory runs out
// and the model restarts, and so every byte written after that. An update
// takes exactly what the published coder's takes, in its order: one unit for
// a new placeholder while coding is below the maximum order (one per update,
// however many contexts get the symbol), a symbol-list block for each
// context that grows, and a new unit for each context made from a
// placeholder. Placeholders and contexts live until the model restarts,
// also when rescaling drops the states that led to them.
//
// Invariants between symbols:
//   1. every symbol of a context below the maximum order is also in its
//      suffix; a context of the maximum order may lose rare symbols when it
//      is rescaled (it has no longer context that could miss them);
//   2. min_context_ and max_context_ are made contexts; a state's successor
//      is a made context, a placeholder or, in the order-0 context of the
//      start, none;
//   3. a symbol list is sorted by falling frequency except right after an
//      increment, which moves the symbol at most one place up;
//   4. order_fall_ is the maximum order minus the order of max_context_.
//
// When an allocation fails during an update the whole model (allocator,
// context tree, tables, escape mask) starts afresh and the rest of the
// update is dropped; nothing is written to the stream for it, and the range
// coder goes on. Every model of a call, the first included, starts from
// the same state with the whole memory.
//
// Thread safety: none. A model belongs to one compression call.
#ifndef MIROL_SQLENGINE_STORAGE_PPM_MODEL_H
#define MIROL_SQLENGINE_STORAGE_PPM_MODEL_H

#include <array>
#include <cstdint>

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

  // Which states the walk down the suffixes in CreateSuccessors leaves
  // out: none, the found state (its placeholder becomes the context of the
  // maximum order), or the found state and its state in the suffix (coding
  // is at the maximum order, and both lead to that placeholder).
  enum class TSkip { kNone, kFound, kFoundAndSuffix };

  void StartModel();
  bool IsContext(std::uint32_t ref) const { return ref != 0 && NumStats(ref) != 0; }
  // The state of `symbol` in `ctx`, which holds it.
  std::uint32_t FindState(std::uint32_t ctx, std::uint8_t symbol) const;
  void ClearMask();
  void AfterSymbolFound();
  void UpdateModel();
  bool TryUpdateModel();
  std::uint32_t UpdateSuffix(const TState& fs);
  bool AddSymbol(std::uint32_t pc, const TState& fs, unsigned ns, unsigned s0, std::uint32_t successor);
  // A unit for the place in the text after the symbol being coded; 0 when
  // memory is exhausted.
  std::uint32_t NewPlaceholder();
  void RecordInText(std::uint8_t symbol, std::uint32_t next);
  std::uint8_t InheritedFreq(std::uint32_t ctx, std::uint8_t symbol) const;
  bool CreateSuccessors(TSkip skip, std::uint32_t suffix_state);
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
  const int max_order_;

  // Model state, set afresh by StartModel.
  std::uint32_t min_context_ = 0;  // context being coded in
  std::uint32_t max_context_ = 0;  // context coding started from
  std::uint32_t text_tail_ = 0;    // newest placeholder, which records the next symbol; a made
                                   // context once coding reached the maximum order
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

  TPpmSubRange sub_range_;  // interval of the last coding step
  std::uint32_t restart_count_ = 0;
};

#endif  // MIROL_SQLENGINE_STORAGE_PPM_MODEL_H
