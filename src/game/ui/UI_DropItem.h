#pragma once
// A pooled wallet icon. A gain flight bursts from where the loot was to a point beside it, then flies to
// the counter and credits its share on arrival; a spending flight goes from the gold counter to a point
// in the world. Either way the icon goes back to the overlay's pool.
#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

#include <functional>
#include <string>

namespace chiefdom {

class Canvas;
class GameObject;
class RectTransform;
class Text;

class UI_DropItem : public Component {
public:
    Ref<GameObject> item_Gold;
    Ref<GameObject> item_Teeth;
    AnimationCurve m_dropAnimation01;
    AnimationCurve m_dropAnimation02;
    float m_time01 = 1.0f;
    float m_time02 = 1.0f;
    float m_time01_01 = 0.0f;
    float m_time02_01 = 0.0f;
    float m_curTime01 = 0.0f;
    float m_curTime02 = 0.0f;
    int m_addValue = 0;
    int m_useValue = 0;
    int addAllValue = 0;
    Vector2 startPosition01{0.0f};
    Vector2 startPosition02{0.0f};
    Vector2 endPosition{0.0f};
    ::chiefdom::ItemType itemType = ::chiefdom::ItemType::None;
    bool start = false;    // a gain flight runs
    bool useStart = false; // a spending flight runs
    std::function<void()> finish;
    Ref<Canvas> m_uiCanvas;
    Ref<chiefdom::RectTransform> rectTransform;

    // A gain flight. With `isUI` false the two start points are world positions and are converted to the
    // interface; the end point is already there (the counter's icon).
    void Show(::chiefdom::ItemType _itemType, const Vector3& _startPosition01, const Vector3& _startPosition02,
              const Vector3& _endPosition, int _addValue, int _index, bool _isUI, int _addAllValue);
    // A spending flight from the counter (interface space) to a world point; credits nothing.
    void UseShow(::chiefdom::ItemType _itemType, const Vector3& _startPosition, const Vector3& _endPosition, int _useValue,
                 std::function<void()> _finish);
    void Initialize(Canvas* canvas);
    // Local z back to 0, keeping x and y.
    void SetPosition();

    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("item_Gold", item_Gold);
        v("item_Teeth", item_Teeth);
        v("m_dropAnimation01", m_dropAnimation01);
        v("m_dropAnimation02", m_dropAnimation02);
        v("m_time01", m_time01);
        v("m_time02", m_time02);
    }

private:
    void Place(const Vector2& from, const Vector2& to, const AnimationCurve& curve, float elapsed, float duration);
    void ReturnToPool();
    void TakeCanvas();
    Vector2 ToInterface(const Vector3& world) const;
};

// A label with an amount; the game does not use it.
class UI_DropItemInfo : public Component {
public:
    Ref<chiefdom::Text> text_Amount;
    void SetInfo(int amount);
    template <class V>
    void Reflect(V& v) {
        v("text_Amount", text_Amount);
    }
};

class UI_ItemDropInfo : public Component {
public:
    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
