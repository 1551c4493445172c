#pragma once

// The abstract base of everything a CElementCollection stores.
class CElement {
public:
    virtual ~CElement() = default;
    // Negative, zero or positive; the element it is called on plays no part.
    virtual int Compare(const CElement* first, const CElement* second) const = 0;
};
