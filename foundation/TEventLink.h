#pragma once

// A method callback (State, Data) bound to an object. Two links are equal when both their code
// and their object are equal, so a listener can remove exactly the link it added.
struct TEventLink {
    using TCode = void (*)(void* Object, int State, void* Data);

    TCode Code = nullptr;
    void* Object = nullptr;

    // Binds a member function: TEventLink::Of<&TMyForm::OnEvent>(this).
    template <auto Method, class T> static TEventLink Of(T* Instance)
    {
        return TEventLink {
            [](void* O, int State, void* Data) { (static_cast<T*>(O)->*Method)(State, Data); }, Instance
        };
    }

    void operator()(int State, void* Data) const { Code(Object, State, Data); }
    explicit operator bool() const { return Code != nullptr; }
    friend bool operator==(const TEventLink& A, const TEventLink& B)
    {
        return A.Code == B.Code && A.Object == B.Object;
    }
};
