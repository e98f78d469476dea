/*
 * Keeps each thread's current job in a thread-local pointer, which Scope sets and later restores.
 */
#include "util/jobcontrol.h"

namespace {

thread_local JobControl *t_currentJob = nullptr;

} // namespace

JobControl *JobControl::current()
{
    return t_currentJob;
}

JobControl::Scope::Scope(JobControl *job)
    : m_previous(t_currentJob)
{
    t_currentJob = job;
}

JobControl::Scope::~Scope()
{
    // Restoring the saved job lets nested scopes on one thread unwind correctly.
    t_currentJob = m_previous;
}
