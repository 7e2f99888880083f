#pragma once
// The desktop's alert sound through a seam tests can replace.
namespace moxly {

class Beep {
public:
    virtual ~Beep() = default;
    virtual void beep() = 0;
};

class SystemBeep final : public Beep {
public:
    void beep() override; // QApplication::beep
    static SystemBeep& shared();
};

} // namespace moxly
