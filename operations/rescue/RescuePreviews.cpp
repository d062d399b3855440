#include "operations/rescue/RescuePreviews.h"

namespace tamberlin::rescue {

bool PhotoPreviews::SamePhoto(const Preview& preview) const
{
    return kept_ != nullptr && !second_ && preview.columns <= columns_ && preview.rows <= rows_ &&
           (preview.columns < columns_ || preview.rows < rows_);
}

void PhotoPreviews::Hold(std::unique_ptr<Preview> preview)
{
    if (kept_ == nullptr) {
        columns_ = preview->columns;
        rows_ = preview->rows;
        second_ = false;
        kept_ = std::move(preview);
        return;
    }
    second_ = true;
    // A length that another section ends beats one that ran on.
    const bool longer =
        preview->endsAtSection != kept_->endsAtSection ? preview->endsAtSection : preview->Length() >= kept_->Length();
    if (longer) {
        preview->number = kept_->number;
        kept_ = std::move(preview);
    }
}

std::unique_ptr<Preview> PhotoPreviews::Release() { return std::move(kept_); }

unsigned PhotoPreviews::DropFrom(uint64_t start)
{
    if (kept_ == nullptr || kept_->section < start) {
        return 0;
    }
    const unsigned number = kept_->number;
    kept_.reset();
    return number;
}

std::unique_ptr<Preview> PhotoPreviews::TakeFrom(uint64_t start)
{
    if (kept_ == nullptr || kept_->section < start) {
        return nullptr;
    }
    return std::move(kept_);
}

} // namespace tamberlin::rescue
