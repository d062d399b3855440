// The desktop program's way to a card, for scripts/disk-service.sh, which
// tries it against the real disk service: opens DEVICE as File > Rescue
// Card opens it (through the disk service when the user may not open it)
// and writes its bytes to standard output. Where it gets no card, the
// message the rescue window would show goes to standard error, and the
// status is 1.
#include <cstdio>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "ui/RescueWork.h"

using namespace tamberlin;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tamberlin_open_card DEVICE > BYTES\n", stderr);
        return 2;
    }
    const std::string device = argv[1];
    CardAccess access(RealFileSystem(), DesktopDiskService(AppSystem{}));
    const OpenedCard card = access.OpenCard(device);
    if (card.source == nullptr) {
        const RescueRefusal refusal = card.failure == CardFailure::NotAllowed ? RescueRefusal::CardNotAllowed
                                      : card.failure == CardFailure::NotACard ? RescueRefusal::NotACard
                                                                              : RescueRefusal::CardMissing;
        std::fprintf(stderr, "%s\n", RefusalText(refusal, {}, device, "photos", access.ServiceAnswer()).c_str());
        return 1;
    }
    std::vector<uint8_t> block(1 << 20);
    for (uint64_t at = 0; at < card.source->Size();) {
        size_t got = 0;
        if (!card.source->ReadAt(at, block, got) || got == 0 || std::fwrite(block.data(), 1, got, stdout) != got) {
            std::fprintf(stderr, "%s: reading failed at %llu\n", device.c_str(), static_cast<unsigned long long>(at));
            return 1;
        }
        at += got;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
