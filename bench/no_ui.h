/*
 * Each request to the user is answered at once, with false, no date or an empty list, so code that
 * awaits a dialog carries on and a benchmark never waits.
 */
#pragma once

#include "app/dialog_form.h"
#include "app/ui.h"

namespace kd::bench {

// Every dialog is cancelled and every message dropped.
class NoUi : public kd::Ui {
public:
    void message(const QString&) override {}
    QCoro::Task<bool> showDialog(kd::DialogForm*) override { co_return false; }
    bool openUrl(const QUrl&) override { return false; }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<kd::PickedFile>> pickImages() override {
        co_return std::vector<kd::PickedFile>{};
    }
};

} // namespace kd::bench
