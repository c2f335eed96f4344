#pragma once
// What the forge screen and its two kinds of list item share: showing parts of an item, writing its texts,
// the wallet, the chief.
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/data/UserDataManager.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace chiefdom::forge_item {

template <class C>
void Show(const Ref<C>& c, bool shown) {
    if constexpr (std::is_same_v<C, GameObject>) {
        if (GameObject* o = c.get()) o->SetActive(shown);
    } else if (C* component = c.get()) {
        component->gameObject().SetActive(shown);
    }
}

// Shows the icon of a type numbered from 1 (icon 0 for type 1), when the list has one.
inline void ShowTypeIcon(const std::vector<Ref<GameObject>>& icons, int typeNumber) {
    const int index = typeNumber - 1;
    if (index >= 0 && index < static_cast<int>(icons.size())) Show(icons[static_cast<size_t>(index)], true);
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

// Runs the action after that much game time (at once when there is no game manager to wait with).
inline void Later(float seconds, std::function<void()> action) {
    if (GameManager* gm = GameManager::instance()) gm->Delay(seconds, std::move(action));
    else action();
}

inline void ShowGoldNotEnough() {
    UIManager* ui = UIManager::IsInstance() ? UIManager::instance() : nullptr;
    if (UIGlobal* global = ui ? ui->GlobalUI() : nullptr) global->ShowGoldNotEnough();
}

} // namespace chiefdom::forge_item
