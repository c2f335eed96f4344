#pragma once
// What the forge screen and its two kinds of list item share: showing parts of an item, writing its texts,
// the wallet, the chief.
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/flow/GamePlayManager.h"
#include "game/data/UserDataManager.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <string>
#include <type_traits>

namespace chiefdom::forge_item {

template <class C>
void Show(const Ref<C>& c, bool shown) {
    if constexpr (std::is_same_v<C, GameObject>) {
        if (GameObject* o = c.get()) o->SetActive(shown);
    } else if (C* component = c.get()) {
        component->gameObject().SetActive(shown);
    }
}

// Writes the text and shows it (an earlier state of the item may have hidden it).
inline void SetText(const Ref<Text>& t, const std::string& value) {
    if (Text* text = t.get()) {
        text->text = value;
        text->gameObject().SetActive(true);
    }
}

inline int WalletGold() {
    UserDataManager* save = UserDataManager::instance();
    return save ? save->Gold() : 0;
}

inline Player* Chief() {
    GamePlayManager* play = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    return play ? play->Player() : nullptr;
}

inline void ShowGoldNotEnough() {
    UIManager* ui = UIManager::IsInstance() ? UIManager::instance() : nullptr;
    if (UIGlobal* global = ui ? ui->GlobalUI() : nullptr) global->ShowGoldNotEnough();
}

} // namespace chiefdom::forge_item
