/*
 * Shows the stored support contact in a dialog built in code, where the builder fills the
 * controller's pointers and ties the close button to hiding it.
 */
#include "backend/contact_info_dialog.h"

#include "backend/preferences.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "ui/view_builder.h"

namespace korvani {

void ContactInfoDialogController::InitDialog() {
    // Read at each opening, so a record stored after the dialog was built shows the next time.
    // Without a record both texts are emptied.
    const auto info = Preferences::GetContactInfo();
    if (txtPhoneNo) txtPhoneNo->text = info ? info->phoneNo.str() : "";
    if (txtEmail) txtEmail->text = info ? info->email.str() : "";
    GetGameObject()->SetActive(true);
}

void ContactInfoDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

void ContactInfoDialogController::RemapReferences(const engine::CloneMap& map) {
    // A pointer field added to the class needs its own line here, or a clone would keep the
    // source's pointer.
    map.RemapInPlace(txtPhoneNo);
    map.RemapInPlace(txtEmail);
    map.RemapInPlace(btnClose);
}

ContactInfoDialogController* BuildContactInfoDialog(engine::GameObject* parent) {
    using ui::Layout;
    online::DialogFrame frame =
        online::MakeDialogFrame("ContactInfoDialog", parent, {900, 620}, "Contact Us");
    auto* dialog = frame.root->AddComponent<ContactInfoDialogController>();
    dialog->btnClose = frame.close;
    dialog->txtPhoneNo =
        ui::MakeText("txtPhoneNo", frame.panel, Layout{{800, 100}, {0, -260}, {0.5f, 1}}, "", 50,
                     online::look::kInk);
    dialog->txtEmail =
        ui::MakeText("txtEmail", frame.panel, Layout{{800, 100}, {0, -380}, {0.5f, 1}}, "", 50,
                     online::look::kInk);
    // The lambda holds the controller, which owns the button it sits on.
    dialog->btnClose->on_click.Add([dialog] {
        online::PlayButtonClick();
        dialog->Hide();
    });
    return dialog;
}

}  // namespace korvani
