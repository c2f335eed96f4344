/*
 * Flies a pooled icon across the interface, then hands it back to the overlay. Show sets up a
 * flight in two legs and UseShow one in a single leg; both clear the running flags, fill the
 * shared times and points, place the icon at its start and raise their own flag last. From then on
 * Update moves the icon through Place and, once the time is used up, either credits the save or
 * calls the finish callback.
 */
#include "game/ui/UI_DropItem.h"
#include "engine/platform/Audio.h"

#include "engine/assets/Serialize.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/data/UserDataManager.h"
#include "game/foundation/CommonFunc.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(UI_DropItem);
CHIEFDOM_COMPONENT(UI_DropItemInfo);
CHIEFDOM_COMPONENT(UI_ItemDropInfo);

namespace {
void ShowObject(const Ref<GameObject>& object, bool show) {
    if (GameObject* g = object.get()) g->SetActive(show);
}
} // namespace

void UI_DropItem::Initialize(Canvas* canvas) {
    m_uiCanvas = canvas;
    rectTransform = GetComponent<chiefdom::RectTransform>();
}

// Setting a world position can leave a local depth when the parent is not at z 0, so Place calls
// this after each move.
void UI_DropItem::SetPosition() {
    Vector3 local = transform().localPosition();
    local.z = 0.0f;
    transform().SetLocalPosition(local);
}

// Fills in only what is still unset, so a canvas given through Initialize stays in use.
void UI_DropItem::TakeCanvas() {
    if (!m_uiCanvas && UIManager::IsInstance()) m_uiCanvas = UIManager::instance()->Canvas();
    if (!rectTransform) rectTransform = GetComponent<chiefdom::RectTransform>();
    // Without the manager, the canvas the icon lives in is the same one.
    if (!m_uiCanvas && rectTransform) m_uiCanvas = rectTransform->canvas();
}

Vector2 UI_DropItem::ToInterface(const Vector3& world) const {
    return CommonFunc::WorldToUIWorldSpace(m_uiCanvas.get(), world, 0.0f);
}

void UI_DropItem::Show(::chiefdom::ItemType _itemType, const Vector3& _startPosition01, const Vector3& _startPosition02,
                       const Vector3& _endPosition, int _addValue, int _index, bool _isUI, int _addAllValue) {
    TakeCanvas();
    start = false;
    useStart = false;
    itemType = _itemType;
    ShowObject(item_Gold, false);
    ShowObject(item_Teeth, false);
    if (itemType == ::chiefdom::ItemType::Teeth) ShowObject(item_Teeth, true);
    else if (itemType == ::chiefdom::ItemType::Gold) ShowObject(item_Gold, true);
    // A pooled icon still holds the times of its last flight; without the reset Update would take
    // the new one as finished.
    m_curTime01 = 0.0f;
    m_curTime02 = 0.0f;
    if (_isUI) {
        startPosition01 = Vector2(_startPosition01);
        startPosition02 = Vector2(_startPosition02);
    } else {
        startPosition01 = ToInterface(_startPosition01);
        startPosition02 = ToInterface(_startPosition02);
    }
    // The end point is taken as interface space whatever _isUI says; the flag covers just the two
    // start points.
    endPosition = Vector2(_endPosition);
    m_addValue = _addValue;
    addAllValue = _addAllValue;
    m_time01_01 = m_time01;
    // The icons of one gain reach the counter one after another.
    m_time02_01 = m_time02 + static_cast<float>(_index) * 0.03f;
    gameObject().SetActive(true);
    // Puts the icon on its start now, so it does not show where its last flight ended before the
    // first Update.
    Place(startPosition01, startPosition02, m_dropAnimation01, 0.0f, m_time01_01);
    start = true;
}

void UI_DropItem::UseShow(::chiefdom::ItemType _itemType, const Vector3& _startPosition, const Vector3& _endPosition,
                          int _useValue, std::function<void()> _finish) {
    TakeCanvas();
    start = false;
    useStart = false;
    itemType = _itemType;
    ShowObject(item_Gold, false);
    ShowObject(item_Teeth, false);
    if (itemType == ::chiefdom::ItemType::Gold) ShowObject(item_Gold, true);
    m_curTime01 = 0.0f;
    m_curTime02 = 0.0f;
    startPosition01 = Vector2(_startPosition);
    // The reverse of a gain flight: here the start is in interface space and the end is a world
    // point, converted once, so the icon does not follow a moving target or camera.
    endPosition = ToInterface(_endPosition);
    m_useValue = _useValue;
    finish = std::move(_finish);
    m_time01_01 = m_time01;
    gameObject().SetActive(true);
    Place(startPosition01, endPosition, m_dropAnimation01, 0.0f, m_time01_01);
    useStart = true;
}

void UI_DropItem::Place(const Vector2& from, const Vector2& to, const AnimationCurve& curve, float elapsed,
                        float duration) {
    // A duration of zero or less reads the curve at 1, its end. The clamp comes after the curve,
    // so a frame that overshoots the time, or a curve that rises above 1, cannot carry the icon
    // past the target.
    const float progress = std::clamp(curve.Evaluate(duration > 0.0f ? elapsed / duration : 1.0f), 0.0f, 1.0f);
    const Vector2 at = from + (to - from) * progress;
    transform().SetPosition(Vector3(at.x, at.y, 0.0f));
    SetPosition();
}

void UI_DropItem::Update() {
    const float frame = Time::deltaTime;
    if (start) {
        if (m_curTime01 < m_time01_01) {
            m_curTime01 += frame;
            Place(startPosition01, startPosition02, m_dropAnimation01, m_curTime01, m_time01_01);
        } else if (m_curTime02 < m_time02_01) {
            m_curTime02 += frame;
            Place(startPosition02, endPosition, m_dropAnimation02, m_curTime02, m_time02_01);
        } else {
            // Reached on the Update after the second leg ends. The flag drops before the credit,
            // so one flight pays its share once.
            start = false;
            useStart = false;
            if (UserDataManager* save = UserDataManager::instance()) {
                if (itemType == ::chiefdom::ItemType::Teeth) save->AddTeeth(m_addValue, true);
                else if (itemType == ::chiefdom::ItemType::Gold) save->AddGold(m_addValue, true);
                PlayCue("coin");
            }
            ReturnToPool();
        }
        return;
    }
    if (useStart) {
        if (m_curTime01 < m_time01_01) {
            m_curTime01 += frame;
            Place(startPosition01, endPosition, m_dropAnimation01, m_curTime01, m_time01_01);
        } else {
            start = false;
            useStart = false;
            // The callback is moved to a local and the icon returned first, so a callback that
            // starts another flight on this same icon can set a new finish without losing it.
            std::function<void()> done = std::move(finish);
            finish = nullptr;
            ReturnToPool();
            if (done) done();
        }
    }
}

void UI_DropItem::ReturnToPool() {
    UIGlobal* overlay = UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr;
    if (overlay) overlay->ReturnDropItem(this);
    else gameObject().SetActive(false);
}

void UI_DropItemInfo::SetInfo(int amount) {
    if (Text* text = text_Amount.get()) text->text = fmt::format("{}", amount);
}

} // namespace chiefdom
