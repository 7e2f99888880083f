#pragma once
// A fixed screen list for the gallery and tests: the screens as given (primary first), an
// optional main screen, and translucent windows blended unless told otherwise.
#include "Platform/Screens.h"

#include <QList>
#include <optional>

namespace moxly {

class FixedScreens final : public Screens {
public:
    FixedScreens() = default;
    explicit FixedScreens(QList<ScreenInfo> list, std::optional<int> main = 0) : list_(std::move(list)), main_(main) {}

    QList<ScreenInfo> screens() const override { return list_; }
    std::optional<ScreenInfo> mainScreen() const override
    {
        if (!main_ || *main_ < 0 || *main_ >= list_.size())
            return std::nullopt;
        return list_[*main_];
    }
    bool blendsTranslucentWindows() const override { return blends_; }
    void setBlendsTranslucentWindows(bool blends) { blends_ = blends; }

private:
    QList<ScreenInfo> list_;
    std::optional<int> main_;
    bool blends_ = true;
};

} // namespace moxly
