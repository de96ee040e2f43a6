// Owning guards for the raw pointers the system hands out: on destruction each deletes what
// it guards (through the objects' virtual destructors), unless its flag is set.
#pragma once

#include <list>
#include <map>

// Deletes every element of a list, sets each to null, then empties the list.
template <class T>
class CListAutoClean {
public:
    explicit CListAutoClean(std::list<T*>* list) noexcept : m_pList(list) {}
    virtual ~CListAutoClean()
    {
        if (m_bNoClean || !m_pList) return;
        for (T*& item : *m_pList) {
            delete item;
            item = nullptr;
        }
        m_pList->clear();
    }
    CListAutoClean(const CListAutoClean&) = delete;
    CListAutoClean& operator=(const CListAutoClean&) = delete;

    bool m_bNoClean = false;

private:
    std::list<T*>* m_pList;
};

// Deletes every mapped value of a map, sets each to null, then empties the map.
template <class K, class V>
class CMapValueAutoClean {
public:
    explicit CMapValueAutoClean(std::map<K, V*>* map) noexcept : m_pMap(map) {}
    virtual ~CMapValueAutoClean()
    {
        if (m_bNoClean || !m_pMap) return;
        for (auto& entry : *m_pMap) {
            delete entry.second;
            entry.second = nullptr;
        }
        m_pMap->clear();
    }
    CMapValueAutoClean(const CMapValueAutoClean&) = delete;
    CMapValueAutoClean& operator=(const CMapValueAutoClean&) = delete;

    bool m_bNoClean = false;

private:
    std::map<K, V*>* m_pMap;
};

// Deletes one object held in a pointer variable and sets the variable to null.
template <class T>
class CPtrAutoClean {
public:
    explicit CPtrAutoClean(T** variable) noexcept : m_ppObject(variable) {}
    virtual ~CPtrAutoClean()
    {
        if (m_bNoClean || !m_ppObject || !*m_ppObject) return;
        delete *m_ppObject;
        *m_ppObject = nullptr;
    }
    CPtrAutoClean(const CPtrAutoClean&) = delete;
    CPtrAutoClean& operator=(const CPtrAutoClean&) = delete;

    bool m_bNoClean = false;

private:
    T** m_ppObject;
};
