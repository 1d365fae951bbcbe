// Fixed-size ring buffer of track samples: 50 slots, at most 49 entries
// (the slot at `front` is always empty so that full and empty differ).
#ifndef MYQUEUE_H
#define MYQUEUE_H

// Results of the ring-buffer operations.
enum errorType {
    DOWNFLOW = 0,    // removal from an empty buffer
    OVER_FLOW = 1,   // declared, never produced
    SUCCESS = 2,
    ERROR_INDEX = 3  // position out of range
};

template <class T>
class queue {
public:
    static const int QUEUE_SLOTS = 50;

    queue() : count(0), rear(0), front(0) {}

    int isEmpty() const { return rear == front ? 1 : 0; }

    int isFull() const { return (rear + 1) % QUEUE_SLOTS == front ? 1 : 0; }

    // Drops the oldest entry.
    errorType delQueue()
    {
        if (isEmpty())
            return DOWNFLOW;
        front = (front + 1) % QUEUE_SLOTS;
        count--;
        return SUCCESS;
    }

    // Appends x; a full buffer first loses its oldest entry.
    errorType enQueue(T x)
    {
        if (isFull())
            delQueue();
        rear = (rear + 1) % QUEUE_SLOTS;
        data[rear] = x;
        count++;
        return SUCCESS;
    }

    // The store used by the world model: make room, then append.
    void enQueueEx(T x)
    {
        if (isFull())
            delQueue();
        enQueue(x);
    }

    int size() const { return count; }

    // Entry at position i, 1 = oldest, size() = newest.
    errorType getAny(T& x, int i) const
    {
        if (i > count || i <= 0)
            return ERROR_INDEX;
        x = data[(front + i) % QUEUE_SLOTS];
        return SUCCESS;
    }

    errorType getLast(T& x) const { return getAny(x, count); }

private:
    int count;
    int rear;
    int front;
    T data[QUEUE_SLOTS];
};

#endif
