#pragma once

// The pieces several screens share (src/qml): the message bar, the running bar and refusal inside a
// dialog, the focus ring, the searchable list, and the dialogs any subsystem opens through the Ui port
// (fields, date picker, choice, file pickers).

#include "selector.h"

namespace kd::test {

struct Widgets {
    struct MessageBar {
        static constexpr Selector bar{"snackbar"};
        static QStringList all() { return selectorNames({bar}); }
    };

    // DialogStatus.qml, above a dialog's fields: the running bar and the refusal told there.
    struct DialogStatus {
        static constexpr Selector busy{"dialogBusy"};
        static constexpr Selector failure{"dialogFailure"};
        static constexpr Selector failureText{"dialogFailureText"};
        static QStringList all() { return selectorNames({busy, failure, failureText}); }
    };

    static constexpr Selector focusRing{"focusRing"};

    // SearchableList.qml: the list of a registry tab and the text it shows when empty.
    struct SearchableList {
        static constexpr Selector list{"recordList"};
        static constexpr Selector emptyText{"emptyListText"};
        static QStringList all() { return selectorNames({list, emptyText}); }
    };

    // The dialog drawn for a plain list of fields ("Novo cliente").
    struct FieldsDialog {
        static constexpr Selector dialog{"fieldsDialog"};
        static constexpr Selector saveButton{"fieldsSaveButton"};
        static QStringList all() { return selectorNames({dialog, saveButton}); }
    };

    struct DatePicker {
        static constexpr Selector dialog{"datePickerDialog"};
        static constexpr Selector help{"datePickerHelp"};
        static constexpr Selector headline{"datePickerHeadline"};
        static constexpr Selector entry{"datePickerEntry"};
        static constexpr Selector yearButton{"datePickerYearButton"};
        static constexpr Selector month{"datePickerMonth"};
        static constexpr Selector calendar{"datePickerCalendar"};
        static constexpr Selector weekdays{"datePickerWeekdays"};
        static constexpr Selector days{"datePickerDays"};
        // The cell of a day of the shown month.
        static constexpr SelectorFamily day{"day_"};
        // The ring around the chosen day while the calendar has the keys.
        static constexpr Selector keyRing{"datePickerKeyRing"};
        static constexpr Selector years{"datePickerYears"};
        static constexpr SelectorFamily year{"year_"};
        static constexpr Selector cancelButton{"datePickerCancel"};
        static constexpr Selector okButton{"datePickerOk"};
        static QStringList all() {
            return selectorNames({dialog, help, headline, entry, yearButton, month, calendar, weekdays, days,
                                  keyRing, years, cancelButton, okButton});
        }
    };

    // One option among several (the technician of an order), a row per option.
    struct ChoiceDialog {
        static constexpr Selector dialog{"choiceDialog"};
        static constexpr Selector list{"choiceList"};
        static constexpr SelectorFamily choice{"choice_"};
        static QStringList all() { return selectorNames({dialog, list}); }
    };

    // The platform file dialogs (not items: found among the window's objects).
    struct FilePickers {
        static constexpr Selector images{"imagePicker"};
        static constexpr Selector xml{"xmlPicker"};
    };
};

} // namespace kd::test
