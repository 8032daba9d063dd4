/*
 * Plays the user's part from queues that a test fills beforehand, so coroutines that wait for a
 * person run to their end unattended. A dialog takes steps from m_steps until its form reports an
 * answer, while the pickers pop the front of their own queue and leave a trace of the call. An
 * empty queue fails the test but still answers like a cancel, so the code under test can finish.
 * The functions at the end build the common steps.
 */
#include "support/scripted_ui.h"

#include <QCoroSignal>
#include <gtest/gtest.h>

namespace kd::test {

QCoro::Task<bool> ScriptedUi::showDialog(DialogForm* form) {
    // A form that is already open is neither recorded nor marked a second time.
    if (!form->isOpen()) {
        dialogsShown << form->view();
        form->markOpen();
    }
    bool accepted = false;
    bool answered = false;
    // The lambda writes to locals of this coroutine by reference, so the connection has to be cut
    // before the coroutine returns.
    const auto connection = QObject::connect(form, &DialogForm::answered, form, [&](bool result) {
        accepted = result;
        answered = true;
    });
    while (!answered) {
        // The user waits for what the dialog is doing (a save, a slow step) before the next step.
        if (form->busy()) {
            // The loop condition is tested again after the wait: the work may have ended by
            // closing the form, and then the next step belongs to a later dialog.
            co_await qCoro(form, &DialogForm::busyChanged);
            continue;
        }
        if (m_steps.empty()) {
            ADD_FAILURE() << "the script has no step for the open dialog " << form->view().toStdString();
            form->reject();
            break;
        }
        // The step leaves the queue before it runs, so inside it then() and scriptDone() see only
        // what is left.
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        step(*form);
    }
    QObject::disconnect(connection);
    co_return accepted;
}

bool ScriptedUi::openUrl(const QUrl& url) {
    openedUrls.push_back(url);
    return canOpenUrls;
}

QCoro::Task<std::optional<QDate>> ScriptedUi::pickDate(QDate initial, QDate first, QDate last,
                                                       QString helpText) {
    dateRequests.push_back({initial, first, last, helpText});
    if (pickedDates.empty()) {
        ADD_FAILURE() << "the script has no answer for the date picker";
        co_return std::nullopt;
    }
    // A queued nullopt is a scripted cancel and fails nothing, unlike an empty queue.
    auto answer = pickedDates.front();
    pickedDates.pop_front();
    co_return answer;
}

QCoro::Task<std::vector<PickedFile>> ScriptedUi::pickImages() {
    ++imagePickerOpened;
    if (pickedImages.empty()) {
        ADD_FAILURE() << "the script has no answer for the image picker";
        co_return std::vector<PickedFile>{};
    }
    auto answer = std::move(pickedImages.front());
    pickedImages.pop_front();
    co_return answer;
}

QCoro::Task<std::optional<PickedFile>> ScriptedUi::pickXmlFile() {
    ++xmlPickerOpened;
    if (pickedXmlFiles.empty()) {
        ADD_FAILURE() << "the script has no answer for the XML file picker";
        co_return std::nullopt;
    }
    auto answer = std::move(pickedXmlFiles.front());
    pickedXmlFiles.pop_front();
    co_return answer;
}

QCoro::Task<void> ScriptedUi::printDocument(PrintJob job) {
    printJobs.push_back(std::move(job));
    co_return;
}

QCoro::Task<std::optional<QString>> ScriptedUi::chooseSaveFile(QString suggestedName, QString filter,
                                                               QString title) {
    saveRequests.push_back({std::move(suggestedName), std::move(filter), std::move(title)});
    if (savePaths.empty()) {
        ADD_FAILURE() << "the script has no answer for the save-file dialog";
        co_return std::nullopt;
    }
    auto answer = savePaths.front();
    savePaths.pop_front();
    co_return answer;
}

ScriptedUi::Step press(bool confirm) {
    return [confirm](DialogForm& form) {
        if (confirm)
            form.submit();
        else
            form.reject();
    };
}

ScriptedUi::Step showsFailure(const QString& failure) {
    // The text is copied, because the step runs later, when the caller's string may be gone.
    return [failure](DialogForm& form) {
        EXPECT_TRUE(form.isOpen());
        EXPECT_FALSE(form.busy());
        EXPECT_EQ(form.failure(), failure);
    };
}

ScriptedUi::Step typeInto(int fieldIndex, const QString& text) {
    // A failed ASSERT leaves only this lambda; the dialog goes on with the next step.
    return [fieldIndex, text](DialogForm& form) {
        auto* fields = qobject_cast<FieldsForm*>(&form);
        ASSERT_NE(fields, nullptr);
        ASSERT_LT(fieldIndex, fields->fields().size());
        fields->fields()[fieldIndex]->setText(text);
    };
}

} // namespace kd::test
