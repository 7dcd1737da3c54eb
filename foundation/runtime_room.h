// CRoomOwner: how the application object holds the runtime object of a later subsystem
// (tags, script, alarms, history) without seeing its definition. Each subsystem defines,
// in its own folder and declared in its seams header, three functions for its room type:
//
//   void CreateRoom(CTagsRuntime*& room);      // a fresh object, as at load
//   void ShutDownRoom(CTagsRuntime& room);     // the subsystem's shut-down steps
//   void DeleteRoom(CTagsRuntime* room) noexcept;
//
//   CRoomOwner<CTagsRuntime> m_tags;           // in CVoxtaneApp
//   m_tags.Renew();                            // shut down, then start again fresh
#pragma once

template <class Room> class CRoomOwner {
public:
    CRoomOwner() { CreateRoom(room_); }
    ~CRoomOwner() { DeleteRoom(room_); }
    CRoomOwner(const CRoomOwner&) = delete;
    CRoomOwner& operator=(const CRoomOwner&) = delete;

    Room& operator*() const { return *room_; }
    Room* operator->() const { return room_; }
    Room* get() const { return room_; }

    // Runs the room's shut-down steps and replaces it with a fresh object, so that a
    // later start-up in the same process finds the subsystem as a new process would.
    // The old object stays reachable while its steps run (they may call exports).
    void Renew() {
        ShutDownRoom(*room_);
        Room* fresh = nullptr;
        CreateRoom(fresh);
        Room* old = room_;
        room_ = fresh;
        DeleteRoom(old);
    }

private:
    Room* room_ = nullptr;
};
