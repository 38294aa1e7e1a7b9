#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace korvani {

// The support contact dialog: the stored support phone number and e-mail address (downloaded by
// the web-call controller at start), or nothing while none is stored. Built hidden; `InitDialog`
// fills and shows it, the close button hides it. Owner: the screen that builds it. Main thread
// only.
class ContactInfoDialogController : public engine::Behaviour<ContactInfoDialogController> {
  public:
    engine::Text* txtPhoneNo = nullptr;
    engine::Text* txtEmail = nullptr;
    engine::Button* btnClose = nullptr;

    void InitDialog();
    void Hide();

    void RemapReferences(const engine::CloneMap& map) override;
};

ContactInfoDialogController* BuildContactInfoDialog(engine::GameObject* parent);

}  // namespace korvani
