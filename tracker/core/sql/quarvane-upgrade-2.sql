/* Upgrade 2 of the inventory database: several trackers on one server.
   Each statement may run again, as in upgrade 1; the tracker runs the
   upgrade while it holds the computer table reserved, so that a second
   tracker waits for it and no import commits meanwhile.
   - One record per computer name: QZSYS002 holds each name's key, as
     SPCREATENEWWS compares names, under a primary key. Of the records a
     name may already have twice, the first keeps the key; nothing fails
     on the others.
   - The installation counts are kept by a trigger on QZCOM050, for every
     row that enters or leaves it, whoever writes it; SPCOUNTSOFT no
     longer counts (a tracker of the previous version still calls it).
   - The waiting counts are folded in steps of about 32 imports' or deleted
     computers' rows, so that no single one pays for the rows of many. */

/* Computer name keys: UPPER(TRIM(MACHINENAME)) of the record ID. */
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS002',
  'CREATE TABLE QZSYS002 (MACHINEKEY VARCHAR(100) NOT NULL PRIMARY KEY, ID INTEGER NOT NULL)');
COMMIT;
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS002_ID', 'CREATE INDEX QZSYS002_ID ON QZSYS002 (ID)');
EXECUTE PROCEDURE SPCREATEMISSING ('GEN_QZSYS113_STEP', 'CREATE SEQUENCE GEN_QZSYS113_STEP');
COMMIT;
INSERT INTO QZSYS002 (MACHINEKEY, ID)
  SELECT UPPER(TRIM(C.MACHINENAME)), MIN(C.ID) FROM QZCOM000 C
   WHERE TRIM(COALESCE(C.MACHINENAME, '')) <> ''
     AND NOT EXISTS (SELECT 1 FROM QZSYS002 K WHERE K.MACHINEKEY = UPPER(TRIM(C.MACHINENAME)))
   GROUP BY UPPER(TRIM(C.MACHINENAME));
COMMIT;

SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'QZ_NAME_TAKEN')) THEN
    EXECUTE STATEMENT 'CREATE EXCEPTION QZ_NAME_TAKEN ''Another tracker has just created this computer; try again.''';
END^

/* Returns the computer's ID, as before: matched on the trimmed name in any
   case, a known computer's details moved to the qztmp tables, a new one
   created. The new record and its name key go in together; a tracker that
   creates the same name at the same moment waits for the key, and when the
   other's record is committed, takes that one (the file's transaction is
   READ COMMITTED, so it sees it). */
CREATE OR ALTER PROCEDURE SPCREATENEWWS (
  WKGROUP VARCHAR(100), MACHINENAME VARCHAR(100), IPADDRESS VARCHAR(255), USERNAME VARCHAR(100))
RETURNS (ID INTEGER)
AS
DECLARE VARIABLE GID INTEGER;
DECLARE VARIABLE UID INTEGER;
DECLARE VARIABLE GNAME VARCHAR(100);
DECLARE VARIABLE NAMEKEY VARCHAR(100);
DECLARE VARIABLE CREATED SMALLINT = 0;
DECLARE VARIABLE LOCKED SMALLINT = 0;
BEGIN
  IF (TRIM(COALESCE(MACHINENAME, '')) = '') THEN
    EXCEPTION QZ_BLANK_MACHINE;
  NAMEKEY = UPPER(TRIM(MACHINENAME));
  ID = NULL;
  SELECT K.ID FROM QZSYS002 K WHERE K.MACHINEKEY = :NAMEKEY INTO :ID;
  /* A record without a key: a twin from before, or made by hand. */
  IF (ID IS NULL) THEN
    SELECT FIRST 1 C.ID FROM QZCOM000 C
     WHERE UPPER(TRIM(C.MACHINENAME)) = :NAMEKEY
     ORDER BY C.ID INTO :ID;
  IF (ID IS NULL) THEN
  BEGIN
    /* The name's key first: it waits while another transaction holds the
       same key; when that one commits, only this insert has been done. */
    ID = NEXT VALUE FOR GEN_QZCOM000_ID;
    INSERT INTO QZSYS002 (MACHINEKEY, ID) VALUES (:NAMEKEY, :ID);
    CREATED = 1;
    WHEN GDSCODE UNIQUE_KEY_VIOLATION, GDSCODE NO_DUP DO
      ID = NULL;
  END
  IF (CREATED = 1) THEN
  BEGIN
    GNAME = TRIM(COALESCE(WKGROUP, ''));
    IF (GNAME = '') THEN GNAME = 'Unassigned';
    GID = NULL;
    SELECT FIRST 1 G.ID FROM QZSYS100 G WHERE UPPER(TRIM(G.NAME)) = UPPER(:GNAME)
     ORDER BY G.ID INTO :GID;
    IF (GID IS NULL) THEN
    BEGIN
      GID = NEXT VALUE FOR GEN_QZSYS100_ID;
      INSERT INTO QZSYS100 (ID, PARENT, CCOUNT, INQSQN, LINKFIELDNO, NAME)
        VALUES (:GID, 0, 0, (SELECT COALESCE(MAX(INQSQN), 0) + 1 FROM QZSYS100 WHERE PARENT = 0),
                0, :GNAME);
    END
    UID = NULL;
    IF (TRIM(COALESCE(USERNAME, '')) <> '') THEN
    BEGIN
      SELECT FIRST 1 U.USERID FROM QZSYS050 U WHERE UPPER(TRIM(U.USERNAME)) = UPPER(TRIM(:USERNAME))
       ORDER BY U.USERID INTO :UID;
      IF (UID IS NULL) THEN
      BEGIN
        UID = NEXT VALUE FOR GEN_QZSYS050_ID;
        INSERT INTO QZSYS050 (USERID, USERNAME) VALUES (:UID, TRIM(:USERNAME));
      END
    END
    INSERT INTO QZCOM000 (ID, MACHINENAME, IPADDRESS, USERID, GROUPID, PCOUNT)
      VALUES (:ID, :NAMEKEY, :IPADDRESS, :UID, :GID, 0);
    INSERT INTO QZCOM002 (ID) VALUES (:ID);
  END
  IF (ID IS NULL) THEN
  BEGIN
    SELECT K.ID FROM QZSYS002 K WHERE K.MACHINEKEY = :NAMEKEY INTO :ID;
    IF (ID IS NULL) THEN
      EXCEPTION QZ_NAME_TAKEN;
  END
  IF (CREATED = 0) THEN
  BEGIN
    /* The computer's record locked first: a second file of it waits until
       this one's transaction ends, then moves this audit aside in turn. */
    LOCKED = 0;
    WHILE (LOCKED = 0) DO
    BEGIN
      SELECT C.ID FROM QZCOM000 C WHERE C.ID = :ID WITH LOCK INTO :GID;
      LOCKED = 1;
      /* The other file was committed while this one waited: lock again. */
      WHEN GDSCODE DEADLOCK, GDSCODE UPDATE_CONFLICT, GDSCODE LOCK_CONFLICT DO
        LOCKED = 0;
    END
    DELETE FROM QZTMP050 WHERE ID = :ID;
    INSERT INTO QZTMP050 (ID, SOFTWARE, DISPVER, INSTDATE, INSTLOC, INSTSOURCE, PRODUCTID,
                          PUBLISHER, REGCOMP, REGOWNER, USER_DEF1, USER_DEF2)
      SELECT ID, SOFTWARE, DISPVER, INSTDATE, INSTLOC, INSTSOURCE, PRODUCTID,
             PUBLISHER, REGCOMP, REGOWNER, USER_DEF1, USER_DEF2 FROM QZCOM050 WHERE ID = :ID;
    DELETE FROM QZCOM050 WHERE ID = :ID;
    DELETE FROM QZTMP060 WHERE ID = :ID;
    INSERT INTO QZTMP060 (ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY)
      SELECT ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY FROM QZCOM060 WHERE ID = :ID;
    DELETE FROM QZCOM060 WHERE ID = :ID;
    DELETE FROM QZTMP070 WHERE ID = :ID;
    INSERT INTO QZTMP070 (ID, PRINTER, PORT) SELECT ID, PRINTER, PORT FROM QZCOM070 WHERE ID = :ID;
    DELETE FROM QZCOM070 WHERE ID = :ID;
    DELETE FROM QZTMP080 WHERE ID = :ID;
    INSERT INTO QZTMP080 (ID, DEVICES, DEVDET) SELECT ID, DEVICES, DEVDET FROM QZCOM080 WHERE ID = :ID;
    DELETE FROM QZCOM080 WHERE ID = :ID;
    DELETE FROM QZTMP100 WHERE ID = :ID;
    INSERT INTO QZTMP100 (ID, NETWTYPE, DETAILS) SELECT ID, NETWTYPE, DETAILS FROM QZCOM100 WHERE ID = :ID;
    DELETE FROM QZCOM100 WHERE ID = :ID;
    DELETE FROM QZCOM010 WHERE ID = :ID;
    DELETE FROM QZCOM020 WHERE ID = :ID;
    DELETE FROM QZCOM090 WHERE ID = :ID;
  END
END^

/* Moves at most LIMIT of the counts waiting in QZSYS113 into QZSYS111,
   one update per title; a title that reaches 0 goes. Whichever rows come
   first: the cost depends on LIMIT, not on how many wait. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTSTEP (LIMIT INTEGER)
AS
DECLARE VARIABLE S VARCHAR(150);
DECLARE VARIABLE N INTEGER;
DECLARE VARIABLE K CHAR(8) CHARACTER SET OCTETS;
DECLARE VARIABLE TITLE VARCHAR(150);
DECLARE VARIABLE TOTAL INTEGER = 0;
DECLARE PROCEDURE ADDTOTAL (S VARCHAR(150), N INTEGER)
AS
DECLARE VARIABLE T INTEGER;
BEGIN
  IF (S IS NULL OR N = 0) THEN EXIT;
  UPDATE QZSYS111 SET INSTCOUNT = INSTCOUNT + :N WHERE SOFTWARE = :S RETURNING INSTCOUNT INTO :T;
  IF (ROW_COUNT = 0) THEN
    INSERT INTO QZSYS111 (SOFTWARE, INSTCOUNT) VALUES (:S, :N);
  ELSE IF (T = 0) THEN
    DELETE FROM QZSYS111 WHERE SOFTWARE = :S;
END
BEGIN
  FOR SELECT W.S, W.N, W.K FROM
        (SELECT FIRST (:LIMIT) SOFTWARE AS S, INSTCOUNT AS N, RDB$DB_KEY AS K FROM QZSYS113) W
       ORDER BY W.S INTO :S, :N, :K DO
  BEGIN
    IF (TITLE IS DISTINCT FROM S) THEN
    BEGIN
      EXECUTE PROCEDURE ADDTOTAL (:TITLE, :TOTAL);
      TITLE = S;
      TOTAL = 0;
    END
    /* Read committed, another fold may have taken the row meanwhile and
       its place been given to a new one: only a row taken here counts. */
    DELETE FROM QZSYS113 WHERE RDB$DB_KEY = :K AND SOFTWARE = :S AND INSTCOUNT = :N;
    IF (ROW_COUNT > 0) THEN TOTAL = TOTAL + N;
  END
  EXECUTE PROCEDURE ADDTOTAL (:TITLE, :TOTAL);
END^

/* Every count that waits. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTCOUNT
AS
BEGIN
  EXECUTE PROCEDURE SPFOLDSOFTSTEP (2147483647);
END^

/* Folds about as many counts as the last 32 changes added, called by the
   change (an import or a deleted computer) that SPFOLDSOFTDUE finds is the
   32nd; the others fold none. One fold takes in many computers' rows of a
   title at once, and no change pays for more than some 32 changes' rows,
   however many wait; a little more than they added, so that rows left by
   folds thrown away are taken in over time. The fold runs in a transaction
   of its own; one that fails (it met another tracker's fold on the same
   rows, or anything else) is undone and leaves its rows to the next one:
   the counts are exact either way, and the change that called it goes on. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTAFTER (ADDED INTEGER)
AS
BEGIN
  IN AUTONOMOUS TRANSACTION DO
    EXECUTE PROCEDURE SPFOLDSOFTSTEP (COALESCE(:ADDED, 0) * 34 + 64);
  WHEN ANY DO
  BEGIN
  END
END^

/* True for every 32nd change. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTDUE
RETURNS (DUE SMALLINT)
AS
BEGIN
  DUE = IIF(MOD(NEXT VALUE FOR GEN_QZSYS113_STEP, 32) = 0, 1, 0);
  SUSPEND;
END^

/* Called by the import once per computer, after its last program. The
   trigger below has counted the programs already; what the file added is
   the computer's programs and those its audit moved to QZTMP050. */
CREATE OR ALTER PROCEDURE SPCOUNTSOFT (ID INTEGER)
AS
BEGIN
  IF ((SELECT DUE FROM SPFOLDSOFTDUE) = 1) THEN
    EXECUTE PROCEDURE SPFOLDSOFTAFTER (
      (SELECT COUNT(*) FROM QZCOM050 WHERE ID = :ID) + (SELECT COUNT(*) FROM QZTMP050 WHERE ID = :ID));
END^

/* Every program that enters or leaves QZCOM050 enters or leaves the
   installation counts, however it is written. */
CREATE OR ALTER TRIGGER QZCOM050_SOFTCOUNT FOR QZCOM050 AFTER INSERT OR UPDATE OR DELETE AS
BEGIN
  IF (DELETING OR (UPDATING AND NEW.SOFTWARE IS DISTINCT FROM OLD.SOFTWARE)) THEN
    IF (OLD.SOFTWARE IS NOT NULL) THEN
      INSERT INTO QZSYS113 (SOFTWARE, INSTCOUNT) VALUES (OLD.SOFTWARE, -1);
  IF (INSERTING OR (UPDATING AND NEW.SOFTWARE IS DISTINCT FROM OLD.SOFTWARE)) THEN
    IF (NEW.SOFTWARE IS NOT NULL) THEN
      INSERT INTO QZSYS113 (SOFTWARE, INSTCOUNT) VALUES (NEW.SOFTWARE, 1);
END^

/* A deleted computer's programs leave the counts (the trigger above) and
   its name key goes; on its turn it folds, as an import does. */
CREATE OR ALTER TRIGGER QZCOM000_SOFTCOUNT FOR QZCOM000 BEFORE DELETE AS
BEGIN
  DELETE FROM QZSYS002 WHERE ID = OLD.ID;
  IF ((SELECT DUE FROM SPFOLDSOFTDUE) = 1) THEN
    EXECUTE PROCEDURE SPFOLDSOFTAFTER ((SELECT COUNT(*) FROM QZCOM050 WHERE ID = OLD.ID));
END^

/* Nothing calls the fold of every waiting count at each 64th change any
   more; it stays (a drop could meet a tracker of the previous version that
   holds it), and folds a bounded step should anything still call it. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTCOUNTDUE
AS
BEGIN
  EXECUTE PROCEDURE SPFOLDSOFTAFTER (1024);
END^

/* The counts of every program stored so far, in one transaction: the
   upgrade that made them before ran in several, and imports committed in
   between were counted twice. */
EXECUTE BLOCK AS
BEGIN
  DELETE FROM QZSYS113;
  DELETE FROM QZSYS111;
  INSERT INTO QZSYS111 (SOFTWARE, INSTCOUNT)
    SELECT SOFTWARE, COUNT(*) FROM QZCOM050 WHERE SOFTWARE IS NOT NULL GROUP BY SOFTWARE;
END^

SET TERM ; ^
COMMIT;

DELETE FROM QZSYS001;
INSERT INTO QZSYS001 (VERSION) VALUES (2);
COMMIT;
