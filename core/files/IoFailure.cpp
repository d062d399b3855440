#include "core/files/IoFailure.h"

#include <utility>

namespace tamberlin {

namespace {

thread_local IoFailure lastFailure;

} // namespace

void ReportIoFailure(IoFailure failure) { lastFailure = std::move(failure); }

IoFailure LastIoFailure() { return lastFailure; }

void ClearIoFailure() { lastFailure = {}; }

} // namespace tamberlin
