// The rescue's joiner: at the card's end, the photos that lie in pieces
// around other files are put together from the starts kept aside (each a
// header whose directory did not follow) and the directories found away
// from their file's start. A function of clusters, their owners and the
// directories alone; what lies on the card comes in through the check of
// each way of joining. Internal to operations/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/card/CardReader.h"

namespace tamberlin::rescue {

// A photo's start, kept aside.
struct JoinStart {
    uint64_t first = 0; // where its header lies
    uint64_t end = 0;   // where the scan ended its piece
    // Its clusters, as the live file the card's table lists there chains
    // them: then the only way it is joined.
    std::optional<std::vector<ByteRange>> chain;
};

// A directory found away from its file's start.
struct JoinDirectory {
    uint64_t position = 0; // of its identifier
    uint64_t end = 0;      // past its pointer: where its file's last byte lies
    uint64_t fileLength = 0;
};

// Who holds the card's clusters, as its file table tells.
struct Ownership {
    bool tableRead = false;         // else whose any cluster is, is not known
    std::vector<ByteRange> live;    // held by live files
    std::vector<ByteRange> unknown; // where the table could not be read
};

struct JoinInput {
    uint64_t cardSize = 0;
    uint64_t origin = 0;            // where the clusters are counted from
    std::vector<uint64_t> clusters; // the allocation units to try, in turn
    std::vector<ByteRange> found;   // files found: whole, or their header lost
    // Deleted files the table lists (but photos), read as one run each:
    // their bytes are still there where no file found overlaps them.
    std::vector<ByteRange> deleted;
    Ownership owners;
    std::vector<JoinStart> starts;
    std::vector<JoinDirectory> directories;
};

// Whether the file of the directory at index, joined from pieces, is what
// its directory says: read from the card.
using FitCheck = std::function<bool(size_t directory, const std::vector<ByteRange>& pieces)>;

struct Joined {
    size_t directory = 0, start = 0;
    std::vector<ByteRange> pieces;
    // Clusters taken that may belong to other files: the table could not
    // say whose they are, or another photo's start may run into them.
    uint64_t unsureClusters = 0;
};

struct JoinOutcome {
    std::vector<Joined> joined;  // in the order they were joined
    std::vector<size_t> fits;    // per directory not joined: the ways that fit (0, or more than one)
    std::vector<bool> tried;     // per directory: a start lay before it
    std::vector<bool> ambiguous; // per start: more than one way fit it
};

// Joins what exactly one way fits: each directory is tried with every start
// before it, walking the clusters that no file found, no live file, no
// deleted file's remains and no other start hold, in card order, up to the
// directory's file length; a way fits when it ends exactly at the directory
// and check passes it. Other starts first hold every cluster up to where
// the scan ended them, then only their first; deleted files count first,
// then not. Whatever joins holds its clusters from then on, and the rest
// are tried again while anything joins.
JoinOutcome JoinPieces(const JoinInput& input, const FitCheck& check);

// The allocation units of a card whose boot sector is lost: the largest
// that every start lies on (at most 1 MiB), then each smaller down to a
// sector; origin is where the clusters are then counted from.
std::vector<uint64_t> InferClusters(const std::vector<uint64_t>& starts, uint64_t& origin);

} // namespace tamberlin::rescue
