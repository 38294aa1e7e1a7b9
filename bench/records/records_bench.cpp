// Reading and writing the busiest match records: one SET_TURN, RESPONSE_DICE_NUMBER and
// RESPONSE_PIN_SELECTED per move on every client and in the referee.

#include <benchmark/benchmark.h>

#include "records/match_records.h"

namespace {

using namespace korvani::records;

// PartnerUserId is null, so the null case of a field is part of the measured cost.
const char* kTurn =
    R"({"UserId":"5f1c2a9e","Color":"Green","Pos":1,"Remainingtime":14,"TotalActiontime":15,"BgCount":0,"IsOpponentPinBite":false,"PartnerUserId":null,"UndoCount":2})";
const char* kDice =
    R"({"UserId":"5f1c2a9e","Position":1,"Dice_Number":6,"Remainingtime":14,"TotalActiontime":15,"IsAutoMove":false,"IsDiceRotate":true,"DiceUndoTime":3})";
// The move is consistent, 10 + 6 = 16, and PinStartEndPos repeats both ends as strings, so nested
// objects and numbers held as text are measured too.
const char* kPinToMove =
    R"({"UserId":"5f1c2a9e","Dice_Number":6,"PinIndex":2,"PosFrom":10,"PosTo":16,"ActionTime":"0.35","PinStartEndPos":[{"PinIndex":"10"},{"PinIndex":"16"}]})";

// Times the whole way from text to record. DoNotOptimize keeps the compiler from dropping a result
// that nobody uses.
template <class T>
void BM_Read(benchmark::State& state, const char* text) {
    for (auto _ : state) {
        auto value = Read<T>(text);
        benchmark::DoNotOptimize(value);
    }
}

template <class T>
void BM_Write(benchmark::State& state, const char* text) {
    // Parsed once before the loop, so only Write is timed. The result is dereferenced unchecked:
    // the text passed in must be readable as T.
    T value = *Read<T>(text);
    for (auto _ : state) {
        auto out = Write(value);
        benchmark::DoNotOptimize(out);
    }
}

// BENCHMARK registers a function that takes only the state, so each wrapper fixes one record type
// and its text.
void BM_ReadTurnModel(benchmark::State& s) {
    BM_Read<ModelSocialProfile::TurnModel>(s, kTurn);
}
void BM_WriteTurnModel(benchmark::State& s) {
    BM_Write<ModelSocialProfile::TurnModel>(s, kTurn);
}
void BM_ReadDiceNumberModel(benchmark::State& s) {
    BM_Read<ModelSocialProfile::DiceNumberModel>(s, kDice);
}
void BM_WriteDiceNumberModel(benchmark::State& s) {
    BM_Write<ModelSocialProfile::DiceNumberModel>(s, kDice);
}
void BM_ReadPinToMove(benchmark::State& s) {
    BM_Read<ModelJson::PinToMove>(s, kPinToMove);
}
void BM_WritePinToMove(benchmark::State& s) {
    BM_Write<ModelJson::PinToMove>(s, kPinToMove);
}

BENCHMARK(BM_ReadTurnModel);
BENCHMARK(BM_WriteTurnModel);
BENCHMARK(BM_ReadDiceNumberModel);
BENCHMARK(BM_WriteDiceNumberModel);
BENCHMARK(BM_ReadPinToMove);
BENCHMARK(BM_WritePinToMove);

}  // namespace
