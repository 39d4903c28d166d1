// The coding steps follow the published variant G: a symbol is coded in the
// longest context first (binary contexts by their adaptive odds, others by
// their frequencies), escapes go down the suffixes with the symbols already
// refused masked out, and the model then adds the symbol to every context it
// escaped from, growing the tree by one order along the path it came.
#include "sqlengine/storage/compress/ppm_model.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr unsigned kStateSize = 6;
constexpr unsigned kMaxFreq = 124;           // a context is rescaled above this
constexpr unsigned kPeriodBits = 7;          // adaptation period of the odds
constexpr unsigned kIntervalBits = 7;
constexpr unsigned kTotBits = kIntervalBits + kPeriodBits;
constexpr unsigned kInterval = 1u << kIntervalBits;
constexpr unsigned kBinScale = 1u << kTotBits;  // binary odds are out of 2^14
constexpr unsigned kBinFreqLimit = 128;      // a binary symbol grows below this
constexpr unsigned kSuffixFreqLimit = 108;   // a suffix's symbol grows by 2 below this
constexpr unsigned kBinSuffixFreqLimit = 32;  // a binary suffix's symbol grows by 1 below this
constexpr unsigned kSeeMeanMask = 0x3FF;

constexpr std::array<std::uint16_t, 16> kInitBinEsc = {
    0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
    0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};

// Escape estimate for a binary context that just failed, by its odds >> 10.
constexpr std::array<std::uint8_t, 16> kExpEscape = {25, 14, 9, 7, 5, 5, 4, 4,
                                                     4,  3,  3, 3, 2, 2, 2, 2};

// Column of the binary odds by the suffix's symbol count minus one.
constexpr std::array<std::uint8_t, 256> MakeBinColumns() {
  std::array<std::uint8_t, 256> columns{};
  for (unsigned n = 0; n < 256; ++n) {
    columns[n] = static_cast<std::uint8_t>(n < 6 ? 2 * n : n < 50 ? 12 : 14);
  }
  return columns;
}

// Row of the secondary-escape table by the unmasked symbol count minus one.
constexpr std::array<std::uint8_t, 256> MakeSeeRows() {
  std::array<std::uint8_t, 256> rows{};
  for (unsigned n = 0; n < 256; ++n) {
    unsigned row = n;
    if (n >= 44) {
      row = 16 + (n - 44) / 8;
    } else if (n >= 12) {
      row = 8 + (n - 12) / 4;
    } else if (n >= 4) {
      row = 4 + (n - 4) / 2;
    }
    rows[n] = static_cast<std::uint8_t>(row);
  }
  return rows;
}

constexpr std::array<std::uint8_t, 256> kBinColumns = MakeBinColumns();
constexpr std::array<std::uint8_t, 256> kSeeRows = MakeSeeRows();
static_assert(kSeeRows[254] == 42, "43 rows of secondary-escape contexts");

// The binary odds move towards 0 or kBinScale by about 1/128 of the distance.
constexpr unsigned BinMean(unsigned odds) { return (odds + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

}  // namespace

TPpmModel::TPpmModel(TPpmSubAllocator& allocator, int max_order)
    : allocator_(allocator), base_(allocator.Base()), max_order_(max_order) {
  assert(max_order >= kMinOrder && max_order <= kMaxOrder);
  StartModel();
}

// The start state pretends the stream was preceded by zero bytes: above the
// order-0 context with every byte value, one context per order up to the
// maximum minus one holds the symbol 0, whose successor is the next; the
// unit of the maximum order is a placeholder, the place in the text where
// coding starts. Coding starts at the maximum order minus one, so a first
// byte 0 needs no escape.
void TPpmModel::StartModel() {
  allocator_.Init();
  char_mask_.fill(0);
  esc_count_ = 1;

  const std::uint32_t order0 = allocator_.AllocContext();
  const std::uint32_t stats = allocator_.AllocUnits(128);
  assert(order0 != 0 && stats != 0);  // the allocator's minimum size holds these
  SetNumStats(order0, 256);
  SetSummFreq(order0, 257);
  SetStats(order0, stats);
  SetSuffix(order0, 0);
  for (unsigned symbol = 0; symbol < 256; ++symbol) {
    StoreState(stats + symbol * kStateSize, {static_cast<std::uint8_t>(symbol), 1, 0});
  }

  std::uint32_t context = order0;
  std::uint32_t zero_state = stats;
  for (int order = 1; order <= max_order_; ++order) {
    const std::uint32_t child = allocator_.AllocContext();
    assert(child != 0);
    SetSuffix(child, context);
    SetSuccessor(zero_state, child);
    if (order < max_order_) {
      SetNumStats(child, 1);
      zero_state = OneState(child);
      StoreState(zero_state, {0, 1, 0});
    } else {
      SetNumStats(child, 0);
    }
    context = child;
  }
  text_tail_ = context;
  max_context_ = min_context_ = Suffix(context);
  order_fall_ = 1;
  found_state_ = 0;
  num_masked_ = 0;
  init_esc_ = 0;
  prev_success_ = 0;

  for (unsigned row = 0; row < bin_summ_.size(); ++row) {
    for (unsigned column = 0; column < 16; ++column) {
      bin_summ_[row][column] = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[column] / (row + 2));
    }
  }
  for (unsigned row = 0; row < see2_cont_.size(); ++row) {
    for (TSeeContext& see : see2_cont_[row]) {
      see = {static_cast<std::uint16_t>((4 * row + 10) << (kPeriodBits - 4)), kPeriodBits - 4, 3};
    }
  }
}

std::uint32_t TPpmModel::FindState(std::uint32_t ctx, std::uint8_t symbol) const {
  if (NumStats(ctx) == 1) return OneState(ctx);
  std::uint32_t state = Stats(ctx);
  for (unsigned left = NumStats(ctx); left > 1 && Symbol(state) != symbol; --left) state += kStateSize;
  assert(Symbol(state) == symbol);  // invariant 1: the suffix holds the symbol
  return state;
}

void TPpmModel::ClearMask() {
  esc_count_ = 1;
  char_mask_.fill(0);
}

std::uint32_t TPpmModel::SeeMean(TSeeContext& see) {
  const unsigned mean = see.summ >> see.shift;
  see.summ = static_cast<std::uint16_t>(see.summ - mean);
  const unsigned masked = mean & kSeeMeanMask;
  return masked + (masked == 0);
}

void TPpmModel::SeeUpdate(TSeeContext& see) {
  if (see.shift < kPeriodBits && --see.count == 0) {
    see.summ = static_cast<std::uint16_t>(see.summ + see.summ);
    see.count = static_cast<std::uint8_t>(3u << see.shift++);
  }
}

std::uint16_t& TPpmModel::BinSummFor(std::uint32_t state) {
  const unsigned suffix_symbols = NumStats(Suffix(min_context_));
  return bin_summ_[Freq(state) - 1][prev_success_ + kBinColumns[suffix_symbols - 1]];
}

// The escape frequency of a context coded with masked symbols; sets
// sub_range_.scale to it.
TPpmModel::TSeeContext& TPpmModel::MakeEscFreq2(int unmasked) {
  const std::uint32_t ctx = min_context_;
  const int symbols = static_cast<int>(NumStats(ctx));
  if (symbols == 256) {
    sub_range_.scale = 1;
    return dummy_see2_cont_;
  }
  const int suffix_extra = static_cast<int>(NumStats(Suffix(ctx))) - symbols;
  const unsigned column = (unmasked < suffix_extra) +
                          2 * (SummFreq(ctx) < 11u * static_cast<unsigned>(symbols)) +
                          4 * (static_cast<int>(num_masked_) > unmasked);
  TSeeContext& see = see2_cont_[kSeeRows[unmasked - 1]][column];
  sub_range_.scale = SeeMean(see);
  return see;
}

void TPpmModel::Update1(std::uint32_t state) {
  Freq(state) += 4;
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  found_state_ = state;
  if (Freq(state) > Freq(state - kStateSize)) {
    SwapStates(state, state - kStateSize);
    found_state_ = state - kStateSize;
    if (Freq(found_state_) > kMaxFreq) Rescale();
  }
}

void TPpmModel::Update2(std::uint32_t state) {
  Freq(state) += 4;
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  found_state_ = state;
  if (Freq(state) > kMaxFreq) Rescale();
  ++esc_count_;
}

// Halves the frequencies of min_context_ (rounding up below the maximum
// order, where no symbol may vanish), keeps the list sorted and drops the
// symbols that fell to 0; the escape share is halved too. Only the list's
// units are given back: the contexts and placeholders that dropped symbols
// led to stay until the model restarts.
void TPpmModel::Rescale() {
  const std::uint32_t ctx = min_context_;
  const std::uint32_t stats = Stats(ctx);
  const unsigned old_symbols = NumStats(ctx);

  const TState found = LoadState(found_state_);
  for (std::uint32_t p = found_state_; p != stats; p -= kStateSize) {
    StoreState(p, LoadState(p - kStateSize));
  }
  StoreState(stats, found);

  int esc_freq = static_cast<int>(SummFreq(ctx)) - Freq(stats);
  Freq(stats) += 4;
  const unsigned adder = order_fall_ != 0;
  Freq(stats) = static_cast<std::uint8_t>((Freq(stats) + adder) >> 1);
  unsigned summ = Freq(stats);

  std::uint32_t p = stats;
  for (unsigned left = old_symbols - 1; left > 0; --left) {
    p += kStateSize;
    esc_freq -= Freq(p);
    Freq(p) = static_cast<std::uint8_t>((Freq(p) + adder) >> 1);
    summ += Freq(p);
    if (Freq(p) > Freq(p - kStateSize)) {
      const TState moving = LoadState(p);
      std::uint32_t slot = p;
      do {
        StoreState(slot, LoadState(slot - kStateSize));
        slot -= kStateSize;
      } while (slot != stats && moving.freq > Freq(slot - kStateSize));
      StoreState(slot, moving);
    }
  }

  if (Freq(p) == 0) {
    unsigned zeros = 0;
    do {
      ++zeros;
      p -= kStateSize;
    } while (Freq(p) == 0);
    esc_freq += static_cast<int>(zeros);
    const unsigned symbols = old_symbols - zeros;
    SetNumStats(ctx, symbols);
    if (symbols == 1) {
      TState only = LoadState(stats);
      do {
        only.freq = static_cast<std::uint8_t>(only.freq - (only.freq >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      allocator_.FreeUnits(stats, (old_symbols + 1) >> 1);
      found_state_ = OneState(ctx);
      StoreState(found_state_, only);
      return;
    }
    const unsigned old_units = (old_symbols + 1) >> 1;
    const unsigned new_units = (symbols + 1) >> 1;
    if (old_units != new_units) SetStats(ctx, allocator_.ShrinkUnits(stats, old_units, new_units));
  }
  SetSummFreq(ctx, summ + static_cast<unsigned>(esc_freq - (esc_freq >> 1)));
  found_state_ = Stats(ctx);
}

std::uint32_t TPpmModel::NewPlaceholder() {
  const std::uint32_t unit = allocator_.AllocContext();
  if (unit == 0) return 0;
  SetNumStats(unit, 0);
  StoreState(OneState(unit), {0, 0, 0});
  return unit;
}

// The first frequency of `symbol` in a context made above `ctx`: its share
// of `ctx`, which holds it, on a scale of a few units.
std::uint8_t TPpmModel::InheritedFreq(std::uint32_t ctx, std::uint8_t symbol) const {
  if (NumStats(ctx) == 1) return base_[OneState(ctx) + 1];
  std::uint32_t state = Stats(ctx);
  for (unsigned left = NumStats(ctx); left > 1 && Symbol(state) != symbol; --left) state += kStateSize;
  assert(Symbol(state) == symbol);  // ctx was followed by the symbol in the text
  const unsigned cf = base_[state + 1] - 1u;
  const unsigned s0 = SummFreq(ctx) - NumStats(ctx) - cf;
  // s0 counts the escape and the other symbols: never 0 in a sound model,
  // and never a divisor of 0 whatever the model holds.
  return static_cast<std::uint8_t>(
      1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * std::max(s0, 1u)))));
}

// Makes the contexts that the found state's successor, a placeholder, stands
// for. Walks down the suffixes while the symbol's state there leads to the
// same placeholder, stopping at the first that leads to a made context, then
// makes one context per state so gathered on the way back up, lowest order
// first, each in a new unit and holding the symbol the placeholder records,
// with a frequency inherited from the context where the walk stopped. When
// coding has reached the maximum order the placeholder itself becomes the
// highest of them; otherwise it stays a placeholder, for the states that
// still lead to it. `suffix_state` is the symbol's state in the suffix of
// min_context_ when UpdateSuffix looked it up. False when memory ran out.
bool TPpmModel::CreateSuccessors(TSkip skip, std::uint32_t suffix_state) {
  const std::uint8_t symbol = Symbol(found_state_);
  const std::uint32_t placeholder = Successor(found_state_);
  assert(placeholder != 0 && NumStats(placeholder) == 0);
  if (placeholder == 0) return false;
  std::array<std::uint32_t, kMaxOrder + 1> chain;
  std::size_t chain_size = 0;
  std::uint32_t pc = min_context_;
  std::uint32_t state = suffix_state;
  if (skip == TSkip::kNone) chain[chain_size++] = found_state_;
  if (skip == TSkip::kFoundAndSuffix) {
    pc = Suffix(pc);
    state = 0;
  }
  if (skip != TSkip::kNone || Suffix(pc) != 0) {
    do {
      pc = Suffix(pc);
      if (state == 0) state = FindState(pc, symbol);
      if (Successor(state) != placeholder) {
        pc = Successor(state);
        break;
      }
      assert(chain_size < chain.size());
      chain[chain_size++] = state;
      state = 0;
    } while (Suffix(pc) != 0);
  }
  // A walk that stops, stops at a made context: the states below one that
  // leads to a placeholder lead to made contexts or to that same
  // placeholder. Were it otherwise, the model starts afresh rather than read
  // a placeholder as a context.
  assert(IsContext(pc));
  if (!IsContext(pc)) return false;

  const std::uint32_t recorded = OneState(placeholder);
  Freq(recorded) = InheritedFreq(pc, Symbol(recorded));
  const TState up = LoadState(recorded);

  while (chain_size > 0) {
    const std::uint32_t child = allocator_.AllocContext();
    if (child == 0) return false;
    SetNumStats(child, 1);
    StoreState(OneState(child), up);
    SetSuffix(child, pc);
    SetSuccessor(chain[--chain_size], child);
    pc = child;
  }
  if (order_fall_ == 0) {
    SetNumStats(placeholder, 1);
    SetSuffix(placeholder, pc);
  }
  return true;
}

void TPpmModel::UpdateModel() {
  if (TryUpdateModel()) return;
  ++restart_count_;
  StartModel();
}

// Strengthens the symbol just found in the suffix of min_context_ (only
// while it is rare there) and returns its state there, or 0 when the
// suffix was not looked at.
std::uint32_t TPpmModel::UpdateSuffix(const TState& fs) {
  const std::uint32_t pc = Suffix(min_context_);
  if (fs.freq >= kMaxFreq / 4 || pc == 0) return 0;
  if (NumStats(pc) == 1) {
    const std::uint32_t state = OneState(pc);
    Freq(state) += (Freq(state) < kBinSuffixFreqLimit);
    return state;
  }
  std::uint32_t state = Stats(pc);
  if (Symbol(state) != fs.symbol) {
    do {
      state += kStateSize;
    } while (Symbol(state) != fs.symbol);
    if (Freq(state) >= Freq(state - kStateSize)) {
      SwapStates(state, state - kStateSize);
      state -= kStateSize;
    }
  }
  if (Freq(state) < kSuffixFreqLimit) {
    Freq(state) += 2;
    SetSummFreq(pc, SummFreq(pc) + 2);
  }
  return state;
}

// Adds the found symbol `fs` to a context escaped from (`pc`), leading to
// `successor`. Its frequency comes from the symbol's share in min_context_
// (`ns` symbols, `s0` the rest of its sum) weighed against what the context
// already holds. False when memory ran out.
bool TPpmModel::AddSymbol(std::uint32_t pc, const TState& fs, unsigned ns, unsigned s0,
                          std::uint32_t successor) {
  const unsigned ns1 = NumStats(pc);
  if (ns1 != 1) {
    if ((ns1 & 1) == 0) {  // the list fills its units: one more
      const std::uint32_t stats = allocator_.ExpandUnits(Stats(pc), ns1 >> 1);
      if (stats == 0) return false;
      SetStats(pc, stats);
    }
    const unsigned summ = SummFreq(pc);
    SetSummFreq(pc, summ + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1)));
  } else {
    // A binary context gets a symbol list, a block like any other, never a
    // context unit from the top; its one symbol's frequency is doubled and
    // the escape estimate of its last escape joins the sum.
    const std::uint32_t stats = allocator_.AllocUnits(1);
    if (stats == 0) return false;
    TState only = LoadState(OneState(pc));
    only.freq = only.freq < kMaxFreq / 4 - 1 ? static_cast<std::uint8_t>(only.freq * 2)
                                              : static_cast<std::uint8_t>(kMaxFreq - 4);
    StoreState(stats, only);
    SetStats(pc, stats);
    SetSummFreq(pc, only.freq + init_esc_ + (ns > 3));
  }
  const unsigned summ = SummFreq(pc);
  unsigned cf = 2 * fs.freq * (summ + 6);
  const unsigned sf = s0 + summ;
  if (cf < 6 * sf) {
    cf = 1 + (cf > sf) + (cf >= 4 * sf);
    SetSummFreq(pc, summ + 3);
  } else {
    cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
    SetSummFreq(pc, summ + cf);
  }
  StoreState(Stats(pc) + ns1 * kStateSize, {fs.symbol, static_cast<std::uint8_t>(cf), successor});
  SetNumStats(pc, ns1 + 1);
  return true;
}

// The newest placeholder records the symbol coded at its place and the
// placeholder (or context) that follows; a placeholder that became a
// context records nothing.
void TPpmModel::RecordInText(std::uint8_t symbol, std::uint32_t next) {
  assert(text_tail_ != 0);
  if (text_tail_ == 0 || NumStats(text_tail_) != 0) return;
  const std::uint32_t recorded = OneState(text_tail_);
  base_[recorded] = symbol;
  SetSuccessor(recorded, next);
}

// Updates the model after a symbol was found in min_context_: strengthens
// it in the suffix, records it in the text, adds it to every context
// escaped from (from max_context_ down) and moves to the context one order
// longer, making the contexts its placeholder stands for. At the maximum
// order a symbol leads to a context of the same order. False when memory
// ran out part way; the model is then inconsistent and must restart.
bool TPpmModel::TryUpdateModel() {
  const TState fs = LoadState(found_state_);
  const std::uint32_t suffix_state = UpdateSuffix(fs);

  if (order_fall_ == 0) {
    // Only a placeholder brings coding here (a made context is simply
    // followed); it becomes the next context of the maximum order. The
    // text is not recorded: nothing below waits on places reached from here.
    if (!CreateSuccessors(TSkip::kFoundAndSuffix, 0)) return false;
    min_context_ = max_context_ = fs.successor;
    return true;
  }

  // The states added below lead to the next place in the text, one new
  // placeholder shared by all of them, until coding is back at the maximum
  // order; then to the found symbol's successor.
  TSkip skip = TSkip::kNone;
  std::uint32_t successor = fs.successor;
  if (--order_fall_ == 0) {
    skip = TSkip::kFound;
  } else if ((successor = NewPlaceholder()) == 0) {
    return false;
  }
  RecordInText(fs.symbol, successor);

  const unsigned ns = NumStats(min_context_);
  // For a binary min_context_ the bytes of the sum hold its state, and the
  // published model reads them as they are.
  const unsigned s0 = SummFreq(min_context_) - ns - (fs.freq - 1u);
  for (std::uint32_t pc = max_context_; pc != min_context_; pc = Suffix(pc)) {
    if (!AddSymbol(pc, fs, ns, s0, successor)) return false;
  }

  if (fs.successor != 0) {
    if (!IsContext(fs.successor) && !CreateSuccessors(skip, suffix_state)) return false;
    min_context_ = Successor(found_state_);
  } else {
    // The first time the symbol follows this context: it leads to the new
    // placeholder, and coding stays at this order.
    SetSuccessor(found_state_, successor);
    ++order_fall_;
  }
  max_context_ = min_context_;
  text_tail_ = successor;
  return true;
}

void TPpmModel::AfterSymbolFound() {
  const std::uint32_t successor = Successor(found_state_);
  if (order_fall_ == 0 && IsContext(successor)) {
    min_context_ = max_context_ = successor;
    return;
  }
  UpdateModel();
  if (esc_count_ == 0) ClearMask();
}

// ---- Encoding ---------------------------------------------------------------

void TPpmModel::EncodeBinSymbol(int symbol) {
  const std::uint32_t state = OneState(min_context_);
  std::uint16_t& odds = BinSummFor(state);
  if (Symbol(state) == symbol) {
    found_state_ = state;
    Freq(state) += (Freq(state) < kBinFreqLimit);
    sub_range_ = {0, odds, kBinScale};
    odds = static_cast<std::uint16_t>(odds + kInterval - BinMean(odds));
    prev_success_ = 1;
  } else {
    sub_range_ = {odds, kBinScale, kBinScale};
    odds = static_cast<std::uint16_t>(odds - BinMean(odds));
    init_esc_ = kExpEscape[odds >> 10];
    num_masked_ = 1;
    char_mask_[Symbol(state)] = esc_count_;
    prev_success_ = 0;
    found_state_ = 0;
  }
}

void TPpmModel::EncodeSymbol1(int symbol) {
  const std::uint32_t ctx = min_context_;
  const unsigned scale = SummFreq(ctx);
  std::uint32_t p = Stats(ctx);
  if (Symbol(p) == symbol) {
    const unsigned freq = Freq(p);
    sub_range_ = {0, freq, scale};
    prev_success_ = 2 * freq > scale;
    found_state_ = p;
    Freq(p) = static_cast<std::uint8_t>(freq + 4);
    SetSummFreq(ctx, scale + 4);
    if (freq + 4 > kMaxFreq) Rescale();
    return;
  }
  prev_success_ = 0;
  unsigned low = Freq(p);
  for (unsigned left = NumStats(ctx) - 1;; --left) {
    if (left == 0) {
      sub_range_ = {low, scale, scale};
      num_masked_ = NumStats(ctx);
      found_state_ = 0;
      for (std::uint32_t s = Stats(ctx); s <= p; s += kStateSize) char_mask_[Symbol(s)] = esc_count_;
      return;
    }
    p += kStateSize;
    if (Symbol(p) == symbol) break;
    low += Freq(p);
  }
  sub_range_ = {low, low + Freq(p), scale};
  Update1(p);
}

void TPpmModel::EncodeSymbol2(int symbol) {
  const std::uint32_t ctx = min_context_;
  unsigned left = NumStats(ctx) - num_masked_;
  TSeeContext& see = MakeEscFreq2(static_cast<int>(left));
  std::uint32_t p = Stats(ctx) - kStateSize;
  unsigned high = 0;
  do {
    do {
      p += kStateSize;
    } while (char_mask_[Symbol(p)] == esc_count_);
    high += Freq(p);
    if (Symbol(p) == symbol) {
      sub_range_.low_count = high - Freq(p);
      sub_range_.high_count = high;
      for (std::uint32_t rest = p; --left > 0;) {
        do {
          rest += kStateSize;
        } while (char_mask_[Symbol(rest)] == esc_count_);
        high += Freq(rest);
      }
      sub_range_.scale += high;
      SeeUpdate(see);
      Update2(p);
      return;
    }
    char_mask_[Symbol(p)] = esc_count_;
  } while (--left > 0);
  sub_range_.low_count = high;
  sub_range_.scale += high;
  sub_range_.high_count = sub_range_.scale;
  see.summ = static_cast<std::uint16_t>(see.summ + sub_range_.scale);
  num_masked_ = NumStats(ctx);
}

void TPpmModel::EncodeSymbol(int symbol, TPpmRangeEncoder& coder) {
  if (min_context_ == 0) return;
  if (NumStats(min_context_) != 1) {
    EncodeSymbol1(symbol);
    coder.Encode(sub_range_);
  } else {
    EncodeBinSymbol(symbol);
    coder.EncodeShift(sub_range_, kTotBits);
  }
  while (found_state_ == 0) {
    coder.Normalize();
    do {
      ++order_fall_;
      min_context_ = Suffix(min_context_);
      if (min_context_ == 0) return;  // escaped below order 0: the end mark
    } while (NumStats(min_context_) == num_masked_);
    EncodeSymbol2(symbol);
    coder.Encode(sub_range_);
  }
  AfterSymbolFound();
  coder.Normalize();
}

// ---- Decoding ---------------------------------------------------------------

void TPpmModel::DecodeBinSymbol(TPpmRangeDecoder& coder) {
  const std::uint32_t state = OneState(min_context_);
  std::uint16_t& odds = BinSummFor(state);
  if (coder.CurrentShiftCount(kTotBits) < odds) {
    found_state_ = state;
    Freq(state) += (Freq(state) < kBinFreqLimit);
    sub_range_ = {0, odds, kBinScale};
    odds = static_cast<std::uint16_t>(odds + kInterval - BinMean(odds));
    prev_success_ = 1;
  } else {
    sub_range_ = {odds, kBinScale, kBinScale};
    odds = static_cast<std::uint16_t>(odds - BinMean(odds));
    init_esc_ = kExpEscape[odds >> 10];
    num_masked_ = 1;
    char_mask_[Symbol(state)] = esc_count_;
    prev_success_ = 0;
    found_state_ = 0;
  }
}

void TPpmModel::DecodeSymbol1(TPpmRangeDecoder& coder) {
  const std::uint32_t ctx = min_context_;
  const unsigned scale = SummFreq(ctx);
  std::uint32_t p = Stats(ctx);
  const unsigned count = coder.CurrentCount(scale);
  unsigned high = Freq(p);
  if (count < high) {
    sub_range_ = {0, high, scale};
    prev_success_ = 2 * high > scale;
    found_state_ = p;
    Freq(p) = static_cast<std::uint8_t>(high + 4);
    SetSummFreq(ctx, scale + 4);
    if (high + 4 > kMaxFreq) Rescale();
    return;
  }
  prev_success_ = 0;
  for (unsigned left = NumStats(ctx) - 1;; --left) {
    if (left == 0) {
      // A count at or past the symbols (also a damaged stream's) escapes.
      sub_range_ = {high, scale, scale};
      num_masked_ = NumStats(ctx);
      found_state_ = 0;
      for (std::uint32_t s = Stats(ctx); s <= p; s += kStateSize) char_mask_[Symbol(s)] = esc_count_;
      return;
    }
    p += kStateSize;
    high += Freq(p);
    if (high > count) break;
  }
  sub_range_ = {high - Freq(p), high, scale};
  Update1(p);
}

void TPpmModel::DecodeSymbol2(TPpmRangeDecoder& coder) {
  const std::uint32_t ctx = min_context_;
  const unsigned unmasked = NumStats(ctx) - num_masked_;
  TSeeContext& see = MakeEscFreq2(static_cast<int>(unmasked));
  std::array<std::uint32_t, 256> candidates;
  std::uint32_t p = Stats(ctx) - kStateSize;
  unsigned high = 0;
  for (unsigned k = 0; k < unmasked; ++k) {
    do {
      p += kStateSize;
    } while (char_mask_[Symbol(p)] == esc_count_);
    high += Freq(p);
    candidates[k] = p;
  }
  sub_range_.scale += high;
  const unsigned count = coder.CurrentCount(sub_range_.scale);
  if (count < high) {
    unsigned k = 0;
    high = Freq(candidates[0]);
    while (high <= count) high += Freq(candidates[++k]);
    p = candidates[k];
    sub_range_.low_count = high - Freq(p);
    sub_range_.high_count = high;
    SeeUpdate(see);
    Update2(p);
    return;
  }
  sub_range_.low_count = high;
  sub_range_.high_count = sub_range_.scale;
  for (unsigned k = 0; k < unmasked; ++k) char_mask_[Symbol(candidates[k])] = esc_count_;
  see.summ = static_cast<std::uint16_t>(see.summ + sub_range_.scale);
  num_masked_ = NumStats(ctx);
}

int TPpmModel::DecodeSymbol(TPpmRangeDecoder& coder) {
  if (min_context_ == 0) return kEndSymbol;
  if (NumStats(min_context_) != 1) {
    DecodeSymbol1(coder);
  } else {
    DecodeBinSymbol(coder);
  }
  coder.RemoveSubrange(sub_range_);
  while (found_state_ == 0) {
    coder.Normalize();
    do {
      ++order_fall_;
      min_context_ = Suffix(min_context_);
      if (min_context_ == 0) return kEndSymbol;
    } while (NumStats(min_context_) == num_masked_);
    DecodeSymbol2(coder);
    coder.RemoveSubrange(sub_range_);
  }
  const int symbol = Symbol(found_state_);
  AfterSymbolFound();
  coder.Normalize();
  return symbol;
}
