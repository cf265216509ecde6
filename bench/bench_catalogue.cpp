// Structural edits on a full catalogue (10001 entries, so one more add fits).
// Each iteration does an operation and undoes it, so the catalogue stays the
// same; the argument is the position in percent of the catalogue.

#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_commands.h"

namespace {

using namespace tavlo;

// 100 top-level entries, each with 9 children holding 9 leaves: three levels.
Catalogue fullCatalogue() {
    std::vector<CatalogueNode> nodes;
    std::vector<CatalogueEntry> records;
    for (size_t i = 0; i + 1 < Catalogue::kMaxEntries; ++i) {
        const int depth = i % 100 == 0 ? 0 : (i % 10 == 1 ? 1 : 2);
        nodes.push_back({depth, "entry " + std::to_string(i)});
        CatalogueEntry e;
        e.pageOffset = static_cast<int32_t>(i + 1);
        records.push_back(e);
    }
    return Catalogue(CatalogueTree(std::move(nodes)), std::move(records));
}

size_t at(const Catalogue& cat, const benchmark::State& state) {
    return std::min(cat.size() - 1, cat.size() * static_cast<size_t>(state.range(0)) / 100);
}

void runCommand(benchmark::State& state, Catalogue& cat, CatalogueCommand& cmd) {
    for (auto _ : state) {
        if (!cmd.apply(cat)) state.SkipWithError("the operation did not apply");
        cmd.revert(cat);
        benchmark::DoNotOptimize(cat.entries().data());
    }
}

void BM_AddEntry(benchmark::State& state) {
    Catalogue cat = fullCatalogue();
    AddEntryCommand cmd(at(cat, state), AddMode::Before, "new", newEntryRecord({}));
    runCommand(state, cat, cmd);
}
BENCHMARK(BM_AddEntry)->Arg(0)->Arg(50)->Arg(100);

void BM_DeleteSubtree(benchmark::State& state) {
    Catalogue cat = fullCatalogue();
    // The first-level entry at or before the position: ten entries with its leaves.
    size_t index = at(cat, state);
    while (cat.tree().depth(index) != 1) --index;
    DeleteEntryCommand cmd(index);
    runCommand(state, cat, cmd);
}
BENCHMARK(BM_DeleteSubtree)->Arg(1)->Arg(50)->Arg(100);

void BM_MoveToOtherEnd(benchmark::State& state) {
    Catalogue cat = fullCatalogue();
    // A ten-entry sub-tree carried across the catalogue: the costliest move.
    size_t index = at(cat, state);
    while (cat.tree().depth(index) != 1) --index;
    const size_t target = index < cat.size() / 2 ? cat.size() - 1 : 1;
    MoveEntryCommand cmd(index, target, AttachMode::Before);
    runCommand(state, cat, cmd);
}
BENCHMARK(BM_MoveToOtherEnd)->Arg(1)->Arg(50)->Arg(100);

void BM_ToolbarUp(benchmark::State& state) {
    Catalogue cat = fullCatalogue();
    size_t index = at(cat, state);
    while (cat.tree().depth(index) != 1 || !cat.previousSibling(index)) --index;
    ToolbarMoveCommand cmd(index, ToolbarMove::Up);
    runCommand(state, cat, cmd);
}
BENCHMARK(BM_ToolbarUp)->Arg(1)->Arg(50)->Arg(100);

void BM_SortTopLevel(benchmark::State& state) {
    Catalogue cat = fullCatalogue();
    SortSiblingsCommand cmd(0, SortOrder::Descending);
    runCommand(state, cat, cmd);
}
BENCHMARK(BM_SortTopLevel);

}  // namespace
