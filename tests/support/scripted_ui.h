#pragma once

#include "app/dialog_form.h"
#include "app/ui.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

namespace kd::test {

// The Ui port answered from a test's script. Each dialog that opens runs the next steps of the
// script (type into the form, press a button) until the form closes.
class ScriptedUi : public Ui {
public:
    using Step = std::function<void(DialogForm&)>;

    void message(const QString& text) override { messages << text; }
    QCoro::Task<bool> showDialog(DialogForm* form) override;
    bool openUrl(const QUrl& url) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last,
                                               QString helpText) override;
    QCoro::Task<std::vector<PickedFile>> pickImages() override;
    QCoro::Task<std::optional<PickedFile>> pickXmlFile() override;
    QCoro::Task<void> printDocument(PrintJob job) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString suggestedName, QString filter,
                                                       QString title) override;

    void then(Step step) { m_steps.push_back(std::move(step)); }
    bool scriptDone() const { return m_steps.empty(); }

    QStringList messages;
    QStringList dialogsShown; // view names in the order they opened
    std::vector<QUrl> openedUrls;
    bool canOpenUrls = true;

    // The date picker answers the next entry of `pickedDates` (none: cancelled) and records how it
    // was asked.
    struct DateRequest {
        QDate initial, first, last;
        QString helpText;
    };
    std::deque<std::optional<QDate>> pickedDates;
    std::vector<DateRequest> dateRequests;
    // The image picker answers the next entry of `pickedImages` (an empty list: cancelled).
    std::deque<std::vector<PickedFile>> pickedImages;
    int imagePickerOpened = 0;
    // The XML file picker answers the next entry of `pickedXmlFiles` (none: cancelled).
    std::deque<std::optional<PickedFile>> pickedXmlFiles;
    int xmlPickerOpened = 0;

    // Every document handed to the print dialog.
    std::vector<PrintJob> printJobs;
    // The save-file dialog answers the next entry of `savePaths` (none: cancelled) and records how it
    // was asked.
    struct SaveRequest {
        QString suggestedName;
        QString filter;
        QString title;
    };
    std::vector<SaveRequest> saveRequests;
    std::deque<std::optional<QString>> savePaths;

private:
    std::deque<Step> m_steps;
};

// Common steps.
ScriptedUi::Step press(bool confirm);                           // submit() or reject()
ScriptedUi::Step typeInto(int fieldIndex, const QString& text); // FieldsForm fields
// Checks that the open dialog shows `failure` above its content (a save that did not go through),
// still open and taking input again.
ScriptedUi::Step showsFailure(const QString& failure);

// A step on the open dialog through its form class; fails when another dialog is open.
template <typename Form> ScriptedUi::Step edit(std::function<void(Form&)> change) {
    return [change = std::move(change)](DialogForm& dialog) {
        auto* form = qobject_cast<Form*>(&dialog);
        ASSERT_NE(form, nullptr) << "another dialog is open: " << dialog.view().toStdString();
        change(*form);
    };
}
// Types into a field of the open dialog of that form class.
template <typename Form> ScriptedUi::Step type(int field, QString text) {
    return edit<Form>([field, text](Form& form) {
        ASSERT_LT(field, form.fields().size());
        form.fields()[field]->setText(text);
    });
}

} // namespace kd::test
